#!/usr/bin/env python3
"""The layer check on small made-up trees: each case is a map of the two
CMake files and a few sources, and the faults the check must report."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

PLATFORM = "zu_library(base FOLDERS jsem LINKS Threads::Threads)\n"
SRC = """
# bottom
zu_library(low
    FOLDERS a/low
    LINKS base)
zu_library(mid FOLDERS a/mid LINKS low)   # comment ) with a paren
zu_library(side FOLDERS a/side LINKS base)
# layered: top
zu_library(top
    FOLDERS a/one a/two
    FILES a/shared/Top.cpp
    LINKS mid ${SOME_LIBS})
zu_library(lowshared FOLDERS a/shared LINKS low)
"""

BASE_FILES = {
    "platform/jsem/J.hpp": "#pragma once\n",
    "src/a/low/L.hpp": '#include "jsem/J.hpp"\n',
    "src/a/mid/M.cpp": '#include "a/low/L.hpp"\n#include <vector>\n',
    "src/a/side/S.hpp": '#include "jsem/J.hpp"\n',
    "src/a/one/O.hpp": '#include "a/mid/M.cpp"\n',
    "src/a/two/T.cpp": '#include "a/one/O.hpp"\n#include "a/low/L.hpp"\n#include "T.hpp"\n',
    "src/a/two/T.hpp": "#pragma once\n",
    "src/a/shared/Top.cpp": '#include "a/two/T.hpp"\n',
    "src/a/shared/Top.hpp": '#include "a/one/O.hpp"\n',
    "src/a/shared/Low.cpp": '#include "a/low/L.hpp"\n',
}

CASES = [
    ("a tree that keeps its layers", {}, []),
    ("an include up into a library not linked", {"src/a/low/L.hpp": '#include "jsem/J.hpp"\n\n#include "a/mid/M.cpp"\n'},
     ["src/a/low/L.hpp:3: low includes a/mid/M.cpp of mid, which low does not link"]),
    ("an include across to a library not linked", {"src/a/mid/M.cpp": '#include "a/low/L.hpp"\n#include "a/side/S.hpp"\n'},
     ["src/a/mid/M.cpp:2: mid includes a/side/S.hpp of side, which mid does not link"]),
    ("the platform including the system", {"platform/jsem/J.hpp": '#include "a/low/L.hpp"\n'},
     ["platform/jsem/J.hpp:1: base includes a/low/L.hpp of low, which base does not link"]),
    ("a folder of a layered library including a later one", {"src/a/one/O.hpp": '#include "a/mid/M.cpp"\n#include "a/two/T.hpp"\n'},
     ["src/a/one/O.hpp:2: top includes a/two/T.hpp: folder a/two stands above a/one in top"]),
    ("a file a library names in a shared folder is that library's",
     {"src/a/shared/Low.cpp": '#include "a/low/L.hpp"\n#include "a/shared/Top.hpp"\n'},
     ["src/a/shared/Low.cpp:2: lowshared includes a/shared/Top.hpp of top, which lowshared does not link"]),
    ("an include with blanks around its hash",
     {"src/a/side/S.hpp": '  #  include "a/low/L.hpp"\n#include "jsem/J.hpp"\n'},
     ["src/a/side/S.hpp:1: side includes a/low/L.hpp of low, which side does not link"]),
    ("a link nothing includes", {"src/a/mid/M.cpp": "int m;\n"},
     ["src/CMakeLists.txt: mid links low but includes nothing of it"]),
]


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                files = dict(BASE_FILES, **changes)
                files["platform/CMakeLists.txt"] = PLATFORM
                files["src/CMakeLists.txt"] = SRC
                for rel, text in files.items():
                    os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                    with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                        f.write(text)
                self.assertEqual(check_layers.check(root), expected)

    def test_the_real_map_reads(self):
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        libs, layered = check_layers.libraries(root)
        self.assertIn("zu_formats", layered)
        self.assertEqual(libs["zu_formats"]["folders"][-1], "zupkg/fund/uimg")
        self.assertIn("jsem", check_layers.closure(libs, "zu_formats"))


if __name__ == "__main__":
    unittest.main()
