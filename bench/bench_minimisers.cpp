// The minimisers beside their field's references, in the same run:
// - Powell on a 20-dimensional rotated quadratic of condition number 100:
//   energy evaluations until E - E* < 1e-6, beside scipy's Powell counted the
//   same way (python3-scipy);
// - Fletcher-Reeves on a separable quartic of 10^4 variables until the
//   gradient's length is below 1e-3: wall time beside GSL's conjugate_fr.
#include <gsl/gsl_multimin.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/Random48.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/tk/optSearcher2/ZuPowellMethod.hpp"
#include "zupkg/tk/optSearcher3/ZuConjugateGradientMethod.hpp"

using namespace zupkg;

namespace {

// Also written into the scipy script as n, so both sides share the dimension.
constexpr int kN = 20;

// Q = R' D R, R a random rotation, D from 1 to 100; c random. E* at Q^-1 c.
struct Quadratic {
    // q holds the kN x kN matrix row by row, so element (i, j) is q[i * kN + j].
    std::vector<double> q, c, start;
    double fstar = 0;
    // Computes x'Qx / 2 - c'x one row at a time, with qi as element i of Qx.
    double f(const std::vector<double>& x) const {
        double e = 0;
        for (int i = 0; i < kN; ++i) {
            double qi = 0;
            for (int j = 0; j < kN; ++j)
                qi += q[i * kN + j] * x[j];
            e += 0.5 * x[i] * qi - c[i] * x[i];
        }
        return e;
    }
};

// Builds the problem from a fixed seed, so each run of the program gets the same one. The order of
// the draws is part of the problem: the matrix first, then c and the start in turn.
Quadratic makeQuadratic() {
    Quadratic p;
    jsem::Random48 r(2024);
    std::vector<double> m(kN * kN);
    for (double& v : m)
        v = r.nextDouble() - 0.5;
    // Gram-Schmidt turns the random rows into an orthonormal set. The earlier rows already have
    // unit length, so the dot product d is the whole projection and needs no division. The rows
    // must be linearly independent, or a length would come out as zero.
    for (int i = 0; i < kN; ++i) {
        for (int k = 0; k < i; ++k) {
            double d = 0;
            for (int j = 0; j < kN; ++j)
                d += m[i * kN + j] * m[k * kN + j];
            for (int j = 0; j < kN; ++j)
                m[i * kN + j] -= d * m[k * kN + j];
        }
        double len = 0;
        for (int j = 0; j < kN; ++j)
            len += m[i * kN + j] * m[i * kN + j];
        for (int j = 0; j < kN; ++j)
            m[i * kN + j] /= std::sqrt(len);
    }
    p.q.assign(kN * kN, 0.0);
    std::vector<double> eig(kN);
    // The eigenvalues grow geometrically: k = 0 gives 1, k = 1 about 1.27 and k = 19 gives 100,
    // hence the condition number of 100.
    for (int k = 0; k < kN; ++k)
        eig[k] = std::pow(100.0, double(k) / (kN - 1));
    // Row k of m is the eigenvector belonging to eig[k], which is why m is indexed by k first in
    // both factors.
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            for (int k = 0; k < kN; ++k)
                p.q[i * kN + j] += m[k * kN + i] * eig[k] * m[k * kN + j];
    for (int i = 0; i < kN; ++i) {
        p.c.push_back(r.nextDouble() * 2 - 1);
        p.start.push_back(r.nextDouble() * 2 - 1);
    }
    // x* = R' D^-1 R c, so E* = -1/2 c' x*.
    std::vector<double> rc(kN, 0.0), xs(kN, 0.0);
    // With R orthonormal and D diagonal, the exact minimum needs no linear solver: rotate c,
    // divide by the eigenvalues, rotate back.
    for (int k = 0; k < kN; ++k)
        for (int j = 0; j < kN; ++j)
            rc[k] += m[k * kN + j] * p.c[j];
    for (int i = 0; i < kN; ++i)
        for (int k = 0; k < kN; ++k)
            xs[i] += m[k * kN + i] * rc[k] / eig[k];
    // At the minimum Qx* = c, so half of x*'Qx* cancels half of c'x*. In one dimension with q = 4
    // and c = 2, x* is 0.5 and the energy is 0.5 - 1 = -0.5.
    for (int i = 0; i < kN; ++i)
        p.fstar -= 0.5 * p.c[i] * xs[i];
    return p;
}

// Wraps the quadratic for the Powell search and notes when it first comes close enough. It keeps a
// reference to the problem, which must outlive it.
class CountingEnergy : public tk::optSearcher2::ZuEnergyFunction {
public:
    explicit CountingEnergy(const Quadratic& p) : p_(p) {}
    double efunc(const fund::oline3::ZuObjLine& v, const jsem::ObjectRef&) override {
        std::vector<double> x(kN);
        for (int i = 0; i < kN; ++i)
            x[i] = jsem::as<tk::optSearcher2::ZuXData>(v.get(i)).getValue();
        const double e = p_.f(x);
        ++calls;
        // calls is raised first, so the evaluation that gets there is counted. Only the first hit
        // is kept: if evaluation 500 is the first below the limit, reached stays 500 however long
        // the search goes on.
        if (reached < 0 && e - p_.fstar < 1e-6) reached = calls;
        return e;
    }
    long calls = 0;
    // Stays -1 if the search ends without coming within 1e-6 of the minimum.
    long reached = -1;

private:
    const Quadratic& p_;
};

// Hands the same problem to scipy through a text file and returns the evaluation at which it first
// came within 1e-6. Returns -1 if scipy never got there or the script failed.
long scipyEvaluations(const Quadratic& p) {
    const std::string dir = "/tmp/bench_minimisers";
    std::system(("mkdir -p " + dir).c_str());
    {
        std::ofstream in(dir + "/input.txt");
        // Seventeen significant digits carry a double through text unchanged, so scipy solves
        // exactly the same problem.
        in.precision(17);
        // The order is fixed by the script's slices: 400 numbers of Q, 20 of c, 20 of the start
        // and last the minimum, 441 in all.
        for (double v : p.q)
            in << v << '\n';
        for (double v : p.c)
            in << v << '\n';
        for (double v : p.start)
            in << v << '\n';
        in << p.fstar << '\n';
    }
    {
        // The script counts inside f, by the same rule as CountingEnergy, so evaluations after the
        // hit do not matter. The tight tolerances are there to keep scipy from stopping short of
        // the limit.
        std::ofstream py(dir + "/powell.py");
        py << "import sys\nimport numpy as np\nfrom scipy.optimize import minimize\n"
              "v = np.loadtxt(sys.argv[1])\nn = "
           << kN
           << "\n"
              "Q = v[:n*n].reshape(n, n); c = v[n*n:n*n+n]; x0 = v[n*n+n:n*n+2*n]; fs = v[-1]\n"
              "state = {'calls': 0, 'reached': -1}\n"
              "def f(x):\n    state['calls'] += 1\n    e = 0.5 * x @ Q @ x - c @ x\n"
              "    if state['reached'] < 0 and e - fs < 1e-6: state['reached'] = state['calls']\n    return "
              "e\n"
              "minimize(f, x0, method='Powell', options={'xtol': 1e-10, 'ftol': 1e-12, 'maxfev': 10**7})\n"
              "print(state['reached'])\n";
    }
    // Both files are closed by the end of their blocks above, so Python sees them whole.
    FILE* pipe = popen(("/usr/bin/python3 " + dir + "/powell.py " + dir + "/input.txt").c_str(), "r");
    long n = -1;
    if (pipe == nullptr || std::fscanf(pipe, "%ld", &n) != 1) n = -1;
    if (pipe != nullptr) pclose(pipe);
    return n;
}

// Separable quartic: the sum of (x_i - c_i)^4 + (x_i - c_i)^2.
constexpr int kM = 10000;
// The centres repeat every seven variables from 1.0 to 1.6; i = 10 gives 1.3.
double centre(int i) {
    return 1 + 0.1 * (i % 7);
}

class Quartic : public tk::optSearcher3::ZuEnergyFunctionMD {
public:
    long fcalls = 0, dfcalls = 0;
    // A variable at 0 with its centre at 1 has d = -1 and adds 1 + 1 = 2.
    double f(const fund::mmatrix::ZuConstMVector& x) override {
        ++fcalls;
        double e = 0;
        for (int i = 0; i < kM; ++i) {
            const double d = x.getValue(i) - centre(i), d2 = d * d;
            e += d2 * d2 + d2;
        }
        return e;
    }
    // The derivative of each term, 4d^3 + 2d, replaces every element of g; d = -1 gives -6. The
    // result is the caller's own vector, so nothing is allocated here.
    fund::mmatrix::ZuMVector* df(const fund::mmatrix::ZuConstMVector& x,
                                 fund::mmatrix::ZuMVector& g) override {
        ++dfcalls;
        for (int i = 0; i < kM; ++i) {
            const double d = x.getValue(i) - centre(i);
            g.setValue(i, 4 * d * d * d + 2 * d);
        }
        return &g;
    }
    fund::mmatrix::ZuMMatrix* d2f(const fund::mmatrix::ZuConstMVector&, fund::mmatrix::ZuMMatrix&) override {
        return nullptr;
    }
};

// File-level counters, because GSL calls plain functions; runGsl clears them at the start of a
// run.
long gslCalls = 0, gslGradients = 0;
// The formula has to stay the same as in Quartic, or the two times would measure different work.
double gslF(const gsl_vector* x, void*) {
    ++gslCalls;
    double e = 0;
    for (int i = 0; i < kM; ++i) {
        const double d = gsl_vector_get(x, i) - centre(i), d2 = d * d;
        e += d2 * d2 + d2;
    }
    return e;
}
void gslDf(const gsl_vector* x, void*, gsl_vector* g) {
    ++gslGradients;
    for (int i = 0; i < kM; ++i) {
        const double d = gsl_vector_get(x, i) - centre(i);
        gsl_vector_set(g, i, 4 * d * d * d + 2 * d);
    }
}
// Goes through the two functions above, so a combined call counts as one energy and one gradient.
void gslFdf(const gsl_vector* x, void* p, double* f, gsl_vector* g) {
    *f = gslF(x, p);
    gslDf(x, p, g);
}

int gslIterations = 0;
// Minimises from the zero vector with a first step of 0.01 and a line search tolerance of 1e-4.
// The counters are reset, so what main prints belongs to the last timed run.
void runGsl() {
    gslCalls = gslGradients = 0;
    gsl_multimin_function_fdf fn{gslF, gslDf, gslFdf, kM, nullptr};
    gsl_vector* x = gsl_vector_calloc(kM);
    gsl_multimin_fdfminimizer* s =
        gsl_multimin_fdfminimizer_alloc(gsl_multimin_fdfminimizer_conjugate_fr, kM);
    gsl_multimin_fdfminimizer_set(s, &fn, x, 0.01, 1e-4);
    int it = 0;
    // The limit of 100000 iterations and the gradient length of 1e-3 match those given to our
    // search. A nonzero status, such as no further progress, also ends the loop.
    while (it < 100000) {
        ++it;
        if (gsl_multimin_fdfminimizer_iterate(s) != 0) break;
        if (gsl_multimin_test_gradient(s->gradient, 1e-3) == GSL_SUCCESS) break;
    }
    gslIterations = it;
    gsl_multimin_fdfminimizer_free(s);
    gsl_vector_free(x);
}

double oursDistance = 0;
long oursCalls = 0, oursGradients = 0;
// A new Quartic for each run keeps its counts to that run; they are copied out for main, since q
// dies here.
void runOurs() {
    Quartic q;
    tk::optSearcher3::ZuConjugateGradientMethod cg(
        100000, tk::optSearcher3::ZuConjugateGradientMethod::ALPHA_Fletcher_Reeves, 1e-3);
    auto x0 = std::make_shared<fund::mmatrix::ZuMVectorImpl>(kM);
    auto x = cg.search(q, x0);
    // The largest error of one coordinate, as a check on the answer. Each gradient element is at
    // least 2|d| in size, so a gradient shorter than 1e-3 bounds this by 5e-4.
    double d = 0;
    for (int i = 0; i < kM; ++i)
        d = std::max(d, std::fabs(x->getValue(i) - centre(i)));
    oursDistance = d;
    oursCalls = q.fcalls;
    oursGradients = q.dfcalls;
}

} // namespace

int main() {
    fund::debug::ZuDebug::setPrinter(nullptr);
    const Quadratic p = makeQuadratic();
    CountingEnergy e(p);
    fund::oline3::ZuSimpleObjLine list;
    // The search starts from the same point that is written to scipy's input file.
    for (double s : p.start)
        list.add(std::make_shared<tk::optSearcher2::ZuXDataImpl>(s, -10, 10, 0.1));
    tk::optSearcher2::ZuPowellMethod powell;
    powell.convergentEnergyRatioPowell = 1e-12;
    powell.start(e, list);
    const long scipy = scipyEvaluations(p);
    // The ratio is printed as 0.00 when scipy gave no count, which avoids dividing by -1 or 0.
    std::printf("powell20 (evaluations to E - E* < 1e-6): ours %ld, scipy %ld, ours/scipy %.2f (goal <= 3)\n",
                e.reached, scipy, scipy > 0 ? double(e.reached) / double(scipy) : 0.0);

    // The timings have to finish before the printing below, which reads the counts and the
    // distance the last runs left behind.
    const double ours = benchsupport::medianSeconds(runOurs, 3);
    const double gsl = benchsupport::medianSeconds(runGsl, 3);
    std::printf(
        "fletcher-reeves 10^4 quartic (|g| < 1e-3): ours %.3f s (max |x - x*| %.2e), GSL conjugate_fr %.3f s "
        "(%d iterations), ours/GSL time %.2f (goal <= 2); evaluations of energy and gradient: ours %ld and "
        "%ld, "
        "GSL %ld and %ld\n",
        ours, oursDistance, gsl, gslIterations, ours / gsl, oursCalls, oursGradients, gslCalls, gslGradients);
    return 0;
}
