// The matrix algebra beside numpy's LAPACK-backed routines on the same
// values: a 500 x 500 singular value decomposition, symmetric
// eigen-decomposition and inverse, and the mean and covariance of 100,000
// samples of dimension 100. numpy runs on one thread; its time is that of
// the script less that of the same script without the operation (start-up,
// import and reading the values).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

using zupkg::fund::mmatrix::ZuMMatrixImpl;
using zupkg::fund::mmatrix::ZuMMatrixMacro;
using zupkg::fund::mmatrix::ZuMVectorImpl;

namespace {

// Writes the doubles as raw bytes in the machine's own order with no header, which is what
// np.fromfile reads as float64. The caller removes the file.
std::string writeValues(const std::vector<double>& values, const char* name) {
    const std::string path = jsem::createTempFile(name, ".f64").path;
    auto out = jsem::FileOutputStream::create(path);
    out->write(values.data(), values.size() * sizeof(double));
    out->close();
    return path;
}

// The reference's seconds for one operation on the values in path, shaped rows x cols.
double numpySeconds(const std::string& path, int rows, int cols, const std::string& operation) {
    // This prefix is common to both timed scripts, so its cost cancels in the subtraction. reshape
    // fills row by row, matching the i * n + j indexing used in main.
    const std::string load = "import numpy as np\n"
                             "a = np.fromfile('" +
                             path + "', dtype=np.float64).reshape(" + std::to_string(rows) + ", " +
                             std::to_string(cols) + ")\n";
    // The script is passed as one argument without a shell, so its quotes and newlines need no
    // escaping.
    auto run = [](const std::string& script) {
        return benchsupport::medianCommandSeconds({"env", "-u", "OPENBLAS_CORETYPE", "-u", "OPENBLAS_L2_SIZE",
                                                   "OPENBLAS_NUM_THREADS=1", "/usr/bin/python3", "-c",
                                                   script});
    };
    const double base = run(load);
    const double full = run(load + operation + "\n");
    // A difference of two medians, each from its own warm-up and 5 runs: 0.9 s with the operation
    // and 0.2 s without give 0.7 s. Noise in either run goes straight into the result, and weighs
    // most for short operations.
    return full - base;
}

// Takes seconds and prints milliseconds. The ratio is of times, so below 1 means ours is faster,
// the reverse of benchsupport::report: 0.2 s against 0.4 s prints 0.50.
void line(const std::string& name, double ours, double reference) {
    std::printf("%-44s ours %9.1f ms   numpy %9.1f ms   ratio %.2f\n", name.c_str(), ours * 1e3,
                reference * 1e3, ours / reference);
    std::fflush(stdout);
}

} // namespace

int main() {
    zupkg::fund::debug::ZuDebug::setPrinter(nullptr);
    const int n = 500;

    const std::vector<double> general = benchsupport::randomSingleValues(static_cast<size_t>(n) * n, 1);
    const auto a = std::make_shared<ZuMMatrixImpl>(n, n, general);
    const std::string generalPath = writeValues(general, "bench_general");

    std::vector<double> symmetric(general.size());
    // Adds the matrix to its transpose. Entries (i, j) and (j, i) sum the same two numbers and
    // round alike, so the result is symmetric to the last bit, as eigh assumes when it reads one
    // triangle only.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            symmetric[static_cast<size_t>(i) * n + j] = static_cast<float>(
                general[static_cast<size_t>(i) * n + j] + general[static_cast<size_t>(j) * n + i]);
    const auto s = std::make_shared<ZuMMatrixImpl>(n, n, symmetric);
    const std::string symmetricPath = writeValues(symmetric, "bench_symmetric");

    const int samples = 100000;
    const int dim = 100;
    // A different seed from the general matrix, so the samples do not repeat its values.
    const std::vector<double> data = benchsupport::randomSingleValues(static_cast<size_t>(samples) * dim, 2);
    zupkg::fund::oline3::ZuSimpleObjLine list;
    // Cuts the flat array into one vector a sample: sample 2 takes values 200 to 299. The file
    // keeps the same layout, one sample a row, so rowvar=False on the numpy side makes the columns
    // the variables.
    for (int k = 0; k < samples; ++k) {
        const auto first = data.begin() + static_cast<ptrdiff_t>(k) * dim;
        list.add(std::make_shared<ZuMVectorImpl>(std::vector<double>(first, first + dim)));
    }
    const std::string dataPath = writeValues(data, "bench_samples");

    // The matrix is built once outside the clock, while numpy's loading is taken off by
    // subtraction, so both figures are for the operation alone.
    const double svd = benchsupport::medianSeconds([&] { ZuMMatrixMacro::performSVD(*a, 1e-10, 30); });
    line("svd 500 x 500 (U, W, V)", svd, numpySeconds(generalPath, n, n, "np.linalg.svd(a)"));

    const double eigen = benchsupport::medianSeconds([&] {
        // Declared inside the timed work so that each run starts with an empty list; its
        // destruction is timed as well.
        zupkg::fund::oline3::ZuSimpleObjLine vectors;
        ZuMMatrixMacro::calAllEigensOf(*s, vectors);
    });
    line("symmetric eigenpairs 500 x 500", eigen, numpySeconds(symmetricPath, n, n, "np.linalg.eigh(a)"));

    const double inverse = benchsupport::medianSeconds([&] { ZuMMatrixMacro::inv(*a); });
    line("inverse 500 x 500", inverse, numpySeconds(generalPath, n, n, "np.linalg.inv(a)"));

    const double covariance =
        benchsupport::medianSeconds([&] { ZuMMatrixMacro::calAveVecAndCovMtx(list, false); });
    line("mean and covariance, 100000 x 100", covariance,
         numpySeconds(dataPath, samples, dim, "(a.mean(axis=0), np.cov(a, rowvar=False, bias=True))"));

    // Only now, since each numpy run above opens its file afresh.
    for (const std::string& p : {generalPath, symmetricPath, dataPath})
        std::remove(p.c_str());
    return 0;
}
