#include "report.hpp"

#include <string>

#include "counter.hpp"
#include "format.hpp"
#include "generator.hpp"

namespace symeig {
namespace {

constexpr int trial_count = 10;

// "固有値:\n" in Shift_JIS.
constexpr char eigenvalue_label[] = "\x8c\xc5\x97L\x92l:\n";

void write(std::FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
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
    for (const double* const* row = rows.data(); *row != nullptr; ++row) {
        print_values(out, *row, count);
    }
}

void run_trials(std::FILE* out, std::uint32_t seed) {
    Generator generator;
    seed_generator(generator, seed);
    Matrix3 matrix{};
    const RowList rows = make_row_list(matrix);
    EigenvalueSet ev{};
    double total = 0.0;

    for (int trial = 0; trial < trial_count; ++trial) {
        fill_matrix(generator, matrix);
        std::fputs("A:\n", out);
        print_rows(out, rows, 3);

        const std::int64_t t0 = read_counter();
        solve_eigenvalues(rows, ev);
        const std::int64_t t1 = read_counter();

        std::fputs(eigenvalue_label, out);
        print_values(out, ev.data(), 6);

        const std::int64_t rate = counter_rate();
        const double elapsed = static_cast<double>(t1 - t0) * 1000.0 / static_cast<double>(rate);
        print_time(out, "calculation time:", elapsed);
        total = elapsed + total;
    }
    print_time(out, "total calculation time:", total);
}

}  // namespace symeig
