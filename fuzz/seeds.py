#!/usr/bin/python3
"""Writes the seed inputs of one fuzz target into a folder: small files of
its format made here (with Pillow, numpy and pydicom where a format needs
them), beside the fixtures that scripts/fuzz copies from tests/data.

    fuzz/seeds.py NAME FOLDER
"""
import io
import os
import struct
import sys


def bmp_header(width, height, bits, compression, palette=b"", data=b""):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(data), 2835, 2835,
                       len(palette) // 4, 0)
    offset = 14 + len(info) + len(palette)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return head + info + palette + data


def bmp_seeds():
    seeds = {}
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    # A run-length file that claims far more pixels than it holds.
    seeds["huge_rle8.bmp"] = bmp_header(46000, 46000, 8, 1, palette[:8], b"\x04\x01\x00\x01")
    # No columns, and as many rows as a 32-bit count allows.
    seeds["width0.bmp"] = bmp_header(0, 2**31 - 1, 24, 0)
    # Top-down rows, and a run-length file with deltas and absolute runs.
    seeds["topdown8.bmp"] = bmp_header(4, -3, 8, 0, palette, bytes(range(12)))
    seeds["rle8.bmp"] = bmp_header(6, 3, 8, 1, palette,
                                   b"\x03\x05\x00\x03\x01\x02\x03\x00\x00\x00\x02\x01\x00\x00\x06\x07\x00\x01")
    seeds["rle4.bmp"] = bmp_header(6, 2, 4, 2, palette[:64], b"\x06\x12\x00\x00\x00\x04\x34\x56\x00\x01")
    try:
        from PIL import Image
        import numpy as np
        rgb = (np.indices((9, 7)).sum(axis=0)[..., None] * [20, 7, 3] % 256).astype("uint8")
        for mode in ("1", "L", "P", "RGB", "RGBA"):
            out = io.BytesIO()
            Image.fromarray(rgb).convert(mode).save(out, "BMP")
            seeds["pillow_%s.bmp" % mode] = out.getvalue()
    except ImportError:
        pass
    return seeds


def picture_seeds():
    """GIF, JPEG and PNG pictures in the variants their decoders branch on."""
    from PIL import Image
    import numpy as np
    seeds = {}
    y, x = np.indices((12, 17))
    rgb = np.stack([x * 15, y * 20, (x + y) * 8], axis=-1).astype("uint8")
    image = Image.fromarray(rgb)
    variants = {
        "plain.gif": (image.convert("P"), "GIF", {}),
        "grey.gif": (image.convert("L"), "GIF", {}),
        "anim.gif": (image.convert("P"), "GIF",
                     {"save_all": True, "append_images": [image.rotate(90).convert("P")], "loop": 0,
                      "duration": 40}),
        "interlaced.gif": (image.convert("P"), "GIF", {"interlace": True}),
        "base.jpg": (image, "JPEG", {"quality": 80}),
        "progressive.jpg": (image, "JPEG", {"progressive": True}),
        "grey.jpg": (image.convert("L"), "JPEG", {}),
        "cmyk.jpg": (image.convert("CMYK"), "JPEG", {}),
        "rgb.png": (image, "PNG", {}),
        "rgba.png": (image.convert("RGBA"), "PNG", {}),
        "palette.png": (image.convert("P"), "PNG", {}),
        "grey16.png": (Image.fromarray((x * 3000).astype("uint16")), "PNG", {}),
        "interlaced.png": (image, "PNG", {"optimize": False}),
        "picture.bmp": (image, "BMP", {}),
        "picture.ppm": (image, "PPM", {}),
        "picture.tif": (image, "TIFF", {}),
    }
    for name, (im, fmt, opts) in variants.items():
        out = io.BytesIO()
        im.save(out, fmt, **opts)
        seeds[name] = out.getvalue()
    # A GIF whose screen claims 65535 x 65535 pixels.
    seeds["huge.gif"] = b"GIF89a\xff\xff\xff\xff\x00\x00\x00" + seeds["plain.gif"][13:]
    return seeds


def pnm_seeds():
    return {
        "p1.pbm": b"P1\n# a comment\n3 2\n1 0 1\n0 1 0\n",
        "p2.pgm": b"P2\n3 2\n65535\n0 1000 65535\n7 8 9\n",
        "p3.ppm": b"P3\n2 1\n255\n255 0 0 0 255 0\n",
        "p4.pbm": b"P4\n9 2\n\xff\x80\x00\x00",
        "p5.pgm": b"P5\n4 2\n255\n" + bytes(range(8)),
        "p5_16.pgm": b"P5\n2 2\n65535\n" + bytes(range(8)),
        "p6.ppm": b"P6\n2 2\n255\n" + bytes(range(12)),
        "huge.pgm": b"P5\n2147483647 2147483647\n255\n\x00",
    }


def dicom_seeds():
    import numpy as np
    import pydicom
    from pydicom.dataset import FileDataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, ExplicitVRBigEndian
    seeds = {}
    pixels = (np.indices((8, 8)).sum(axis=0) * 100 - 300).astype("int16")
    for name, syntax in (("explicit_le.dcm", ExplicitVRLittleEndian), ("implicit_le.dcm", ImplicitVRLittleEndian),
                         ("explicit_be.dcm", ExplicitVRBigEndian)):
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
        meta.MediaStorageSOPInstanceUID = "1.2.3.4.5.6"
        meta.TransferSyntaxUID = syntax
        ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
        ds.is_little_endian = syntax != ExplicitVRBigEndian
        ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.SeriesInstanceUID = "1.2.3.4.5"
        ds.PatientName = "Fuzz^Seed"
        ds.ImagePositionPatient = [0.0, 0.0, -12.5]
        ds.PixelSpacing = [0.7, 0.7]
        ds.SliceThickness = 2.5
        ds.RescaleIntercept = -1024
        ds.RescaleSlope = 1
        ds.Rows, ds.Columns = pixels.shape
        ds.BitsAllocated = 16
        ds.BitsStored = 12
        ds.HighBit = 11
        ds.PixelRepresentation = 1
        ds.SamplesPerPixel = 1
        ds.PhotometricInterpretation = "MONOCHROME2"
        data = pixels.astype(">i2" if syntax == ExplicitVRBigEndian else "<i2").tobytes()
        ds.PixelData = data
        out = io.BytesIO()
        pydicom.dcmwrite(out, ds, write_like_original=False)
        seeds[name] = out.getvalue()
    # No preamble at all, and an element claiming a length past the end.
    seeds["no_preamble.dcm"] = seeds["explicit_le.dcm"][132:]
    seeds["long_length.dcm"] = seeds["explicit_le.dcm"][:-len(pixels.tobytes()) - 4] + b"\xff\xff\xff\x7f"
    return seeds


def lidc_seeds():
    def roi(z, points):
        s = "<roi><imageZposition>%s</imageZposition><imageSOP_UID>1.2.3</imageSOP_UID>" % z
        for x, y in points:
            s += "<edgeMap><xCoord>%d</xCoord><yCoord>%d</yCoord></edgeMap>" % (x, y)
        return s + "</roi>"

    characteristics = ("<characteristics><subtlety>5</subtlety><internalStructure>1</internalStructure>"
                       "<calcification>6</calcification><sphericity>4</sphericity><margin>4</margin>"
                       "<lobulation>2</lobulation><spiculation>1</spiculation><texture>5</texture>"
                       "<malignancy>3</malignancy></characteristics>")
    square = [(10, y) for y in range(8, 13)] + [(14, y) for y in range(8, 13)]
    nodule = ("<unblindedReadNodule><noduleID>n1</noduleID>" + characteristics + roi("2.5", square) +
              roi("5.0", square) + "</unblindedReadNodule>")
    non = ("<nonNodule><nonNoduleID>x</nonNoduleID><imageZposition>7.5</imageZposition>"
           "<imageSOP_UID>1.2.4</imageSOP_UID><locus><xCoord>3</xCoord><yCoord>4</yCoord></locus></nonNodule>")
    session = "<readingSession><servicingRadiologistID>r</servicingRadiologistID>%s</readingSession>"
    head = '<?xml version="1.0" encoding="UTF-8"?>\n<LidcReadMessage xmlns="http://www.nih.gov">'
    return {
        "lidc.xml": (head + session % (nodule + non) + session % non + "</LidcReadMessage>\n").encode(),
        "small_nodule.xml": (head + session % ("<unblindedReadNodule><noduleID>n</noduleID>" +
                                               roi("2.5", [(3, 3)]) + "</unblindedReadNodule>") +
                             "</LidcReadMessage>").encode(),
        "deep.xml": (head + "<a>" * 20000 + "</a>" * 20000 + "</LidcReadMessage>").encode(),
        "bad_numbers.xml": (head + session % nodule.replace("<xCoord>10", "<xCoord>x1") +
                            "</LidcReadMessage>").encode(),
    }


def csd_seeds():
    doc = ("# sample\n$root$r1,triangles,2,$triangle$t1,$triangle$t2,gravity,$gravity$old\n"
           "$triangle$t1,points,3,$point$a,$point$b,$point$c\n"
           "$triangle$t2,points,3,$point$c,$point$d,$point$e\n"
           "$point$a,0,0\n$point$b,3,0\n$point$c,0,3\n$point$d,3,3\n$point$e,6,0.5\n"
           "$gravity$old,三角形の個数,0,各三角形の重心\n")
    return {
        "sample.csd": doc.encode(),
        "ring.csd": b"$a$1,$b$1\n$b$1,$a$1\n$plain$2,x,\"quoted, text\",1e308\n",
        "unknown.csd": b"$other$1,$missing$9\n#,only a comment\n",
    }


def args_seeds():
    lines = [
        ["-r", "0", "255", "-ws", "300", "200", "a.png"],
        ["-signedType", "-1", "-suffix", "mi", "b"],
        ["-u", "-h"],
        ["-many"] + [str(i) for i in range(50)],
        ["-r", "a", "b"],
        ["-ws", "2147483648", "-1"],
        ["-undeclared", "x"],
    ]
    return {"args%d.txt" % i: "\n".join(line).encode() for i, line in enumerate(lines)}


def marks_seeds():
    head = "id,x,y,z,mark_color,mark_type,mark_size\n"
    return {
        "marks.csv": (head + "img_a,3,4,0,0x0000ff,cross,2\nimg_a,8,6,1,255,circle,5\n"
                      "img_b,1,1,0,0,cross,2\n").encode(),
        "odd_marks.csv": (head + "img,-5,99999,2,1,square,2\nimg,1.5,2,0,0xffffff,circle,2147483647\n"
                          ",3,3,0,0,cross,1\nimg,a,b,c,d,e,f\n").encode(),
        "no_id.csv": b"x,y,z\n1,2,0\n",
        "pattern_id.csv": (head + "img[,1,1,0,0,cross,2\n.*,2,2,0,0,circle,1\n").encode(),
    }


def script_seeds():
    rows = {
        "stack": "push,0\npush,3\npop,3\nclean\npush,1000000000\n",
        "push_max": "push,2147483647\n",
        "regions": "bin,100\nlabel2d\nregionSizes\n",
        "regions_big": "set,0,0,0,2147483647\nregionSizes\n",
        "arith": "push,0\nadd,0\nsub,0\nmul,0\ndiv,0\nsurplus,0\nand,0\nor,0\n",
        "types": "toShort\ntoInt\ntoY\nfixZ,1\n",
        "morph": "dilation,1\nerosion,1\nopening,1\nclosing,1\ndilationColor,1\n",
        "filters": "gaussian2d,1.5\ngaussian3d,1,1,1\nmedian2d,1\nmedian3d,1\nequalizeHistogram\n",
        "edges": "sobel\nsobelFilter,1\nrobertsFilter,1\nprewittFilter,1\nthinning2d\nlabel3d\n",
        "geometry": "magnify2d,2,2\nmagnify3d,2,2,2\ncrop,1,1,0,5,5,1\naffineTransform2d,1,0,0,1,0,0\n",
        "draw": "drawSegment,0,0,5,5,100\ndrawCircle,4,4,3,100\ndrawFilledCircle,4,4,2,7\n"
                "drawRing,4,4,1,3,9\ndrawRectSquare,1,1,4,4,3\ndrawFilledRectSquare,1,1,4,4,3\n"
                "drawFilledCube,1,1,0,3,3,1,5\n",
        "spectra": "fft\nifft\ncrossShift\ndistanceTransform2d\ndistanceTransform3d\n",
        "misc": "new,4,4,2,16\ndisplay\nextract,0,0\ntemplateMatching,0\nmerge,0\ninvertValue\nhelp\n",
        "files": "write,out.mi\nread,out.mi\nread,missing.mi\n",
    }
    return {name + ".csv": text.encode() for name, text in rows.items()}


def foreign_seeds():
    return {"cadm_one_slice": b"\x02\x34\x12\xff\xff", "kalt_one_slice": b"\x03\xc8\x00\x7f",
            "empty": b"\x00"}


MAKERS = {
    "bmp": bmp_seeds,
    "pnm": pnm_seeds,
    "codec": picture_seeds,
    "uimg": lambda: {**bmp_seeds(), **pnm_seeds(), **picture_seeds()},
    "dicom": dicom_seeds,
    "lidcxml": lidc_seeds,
    "csd": csd_seeds,
    "args": args_seeds,
    "marks": marks_seeds,
    "script": script_seeds,
    "foreign": foreign_seeds,
}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: fuzz/seeds.py NAME FOLDER")
    name, folder = sys.argv[1], sys.argv[2]
    maker = MAKERS.get(name)
    if maker is None:
        return
    os.makedirs(folder, exist_ok=True)
    for file_name, data in maker().items():
        with open(os.path.join(folder, "seed_" + file_name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
