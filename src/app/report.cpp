/*
 * Runs the solver on a fixed series of random matrices and prints each matrix, its results and its
 * time as text. One matrix buffer, its row list and the result arrays serve all trials: each pass
 * refills the matrix, prints it, solves between two counter readings and then prints. Lines of
 * numbers are built in a string first.
 */
#include "report.hpp"

#include <array>
#include <string>

#include "counter.hpp"
#include "format.hpp"
#include "generator.hpp"

namespace symeig {
namespace {

constexpr int trial_count = 10;

// Labels in Shift_JIS: "固有値:\n", "固有ベクトル:\n", "固有ベクトル間の内積:\n".
constexpr char eigenvalue_label[] = "\x8c\xc5\x97L\x92l:\n";
constexpr char eigenvector_label[] = "\x8c\xc5\x97L\x83x\x83N\x83g\x83\x8b:\n";
constexpr char inner_product_label[] =
    "\x8c\xc5\x97L\x83x\x83N\x83g\x83\x8b\x8a\xd4\x82\xcc\x93\xe0\x90\xcf:\n";

void write(std::FILE* out, const std::string& text) {
    // A failed write is not reported here; it sets the stream's error flag, which main tests after
    // the trials.
    std::fwrite(text.data(), 1, text.size(), out);
}

// The three vectors, then evec1.evec0, evec2.evec1 and evec0.evec2 with "%e ", summed from 0.0
// in the order x, y, z.
void print_vectors(std::FILE* out, const std::array<Vector3, 3>& evec) {
    std::fputs(eigenvector_label, out);
    for (const Vector3& v : evec) {
        print_values(out, v.data(), 3);
    }
    std::fputs(inner_product_label, out);
    std::string line;
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = evec[(i + 1) % 3];
        const Vector3& b = evec[i];
        // Starting from 0.0 turns a sum of nothing but -0.0 products into +0.0, which
        // append_scientific would otherwise print with a minus sign.
        append_scientific(line, ((0.0 + a[0] * b[0]) + a[1] * b[1]) + a[2] * b[2]);
        line += ' ';
    }
    line += '\n';
    write(out, line);
}

// "<label>%f msec\n".
void print_time(std::FILE* out, const char* label, double milliseconds) {
    std::string line = label;
    append_fixed(line, milliseconds, 6);
    line += " msec\n";
    write(out, line);
}

}  // namespace

void print_values(std::FILE* out, const double* values, int count) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        append_fixed(line, values[i], 14);
        line += '\t';
    }
    line += '\n';
    write(out, line);
}

void print_rows(std::FILE* out, const RowList& rows, int count) {
    // The null entry alone ends the walk; count is the number of values per row.
    for (const double* const* row = rows.data(); *row != nullptr; ++row) {
        print_values(out, *row, count);
    }
}

void run_trials(std::FILE* out, std::uint32_t seed) {
    Generator generator;
    seed_generator(generator, seed);
    Matrix3 matrix{};
    // Made once, so fill_matrix must write into this same matrix for the rows to show each trial.
    const RowList rows = make_row_list(matrix);
    EigenvalueSet ev{};
    std::array<Vector3, 3> evec{};
    double total = 0.0;

    for (int trial = 0; trial < trial_count; ++trial) {
        fill_matrix(generator, matrix);
        std::fputs("A:\n", out);
        print_rows(out, rows, 3);

        const std::int64_t t0 = read_counter();
        // Eigenvalues come first because the eigenvector call takes ev.
        solve_eigenvalues(rows, ev);
        solve_eigenvectors(rows, ev, evec);
        const std::int64_t t1 = read_counter();

        std::fputs(eigenvalue_label, out);
        print_values(out, ev.data(), 6);
        print_vectors(out, evec);

        const std::int64_t rate = counter_rate();
        // Ticks are subtracted as integers before conversion: 25 ticks at 10000000 per second give
        // 0.0025 msec.
        const double elapsed = static_cast<double>(t1 - t0) * 1000.0 / static_cast<double>(rate);
        print_time(out, "calculation time:", elapsed);
        total = elapsed + total;
    }
    print_time(out, "total calculation time:", total);
}

}  // namespace symeig
