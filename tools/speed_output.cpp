// The figures of `vorn-pqc speed` as a table, CSV or JSON.
#include <openssl/crypto.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "tools/speed.h"

namespace vorn::tools {
namespace {

// Carries its own benchmark name because g.benchmark has moved on by the time the JSON is written.
// The unit is stored as a bare pointer, so the caller's string must live until speed_run_end; a
// literal does.
struct Row {
  std::string benchmark;
  SpeedFigure f;
};

// Shared by all functions below. header_due is raised again for each benchmark, while
// csv_header_done holds for the whole run.
struct State {
  SpeedFormat format = SpeedFormat::kTable;
  std::string benchmark;
  bool header_due = false;
  bool progress_shown = false;
  bool csv_header_done = false;
  std::vector<Row> rows;  // JSON is written whole at the end
  std::vector<std::string> notes, failures;
  std::string date;  // when the run began, UTC
} g;

// Formats in two passes: the first only measures, the second writes. The first works on a copy
// because a va_list cannot be used again once vsnprintf has consumed it.
std::string vformat(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return "";
  // One byte more than the text, for the terminator: "abc" gives n = 3, is written into 4 bytes
  // and cut back to 3.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string utc_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Returns to the start of the line and erases it. The output functions call this first, so that
// their text does not run into an unfinished progress line.
void clear_progress() {
  if (g.progress_shown) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    g.progress_shown = false;
  }
}

// A ratio given by the caller wins. Otherwise 300 against 200 gives 1.5, and a side that was not
// measured gives 0, which is shown as missing.
double ratio_of(const SpeedFigure& f) {
  if (f.ratio > 0) return f.ratio;
  return f.vorn > 0 && f.reference > 0 ? f.vorn / f.reference : 0;
}

// Quotes a field only when it holds a comma, a quote or a newline, and doubles the quotes inside:
// a"b becomes "a""b".
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A figure, or empty / null when it was not measured.
std::string number(double v, const char* empty) {
  // The negated comparison also catches NaN. Neither NaN nor infinity can be written as a JSON
  // number.
  if (!(v > 0) || !std::isfinite(v)) return empty;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Small values and ratios keep two decimals and larger rates none: 99.5 prints as 99.50, 1234.7 as
// 1235.
std::string table_number(double v, bool is_ratio) {
  if (!(v > 0) || !std::isfinite(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, is_ratio || v < 100 ? "%.2f" : "%.0f", v);
  return buf;
}

// Takes the first "model name" line and drops the spaces after its colon. Where /proc/cpuinfo is
// absent or has no such line, the result is empty.
std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      std::string v = line.substr(line.find(':') + 1);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  }
  return "";
}

}  // namespace

void speed_run_begin(SpeedFormat format) {
  // Drops rows, notes and failures of an earlier run, so this has to come before the first
  // speed_begin. The format is set after the reset, which would otherwise undo it.
  g = State{};
  g.format = format;
  g.date = utc_now();
}

void speed_begin(const char* benchmark, const char* title) {
  clear_progress();
  // Set before the title is printed, because speed_note puts this name in front of the notes it
  // keeps for JSON.
  g.benchmark = benchmark;
  g.header_due = true;
  // Passed as an argument, not as the format, so a percent sign in a title is printed as it
  // stands.
  if (title != nullptr && *title != '\0') speed_note("%s", title);
}

void speed_figure(const SpeedFigure& f) {
  clear_progress();
  switch (g.format) {
    case SpeedFormat::kTable: {
      // Printed with the first figure and not in speed_begin, so notes come above the header and a
      // benchmark without figures has none.
      if (g.header_due) {
        std::printf("%-20s %-34s %14s %14s %8s\n", "algorithm", "operation", "vorn", "openssl", "ratio");
        g.header_due = false;
      }
      std::string op = f.operation + " (" + f.unit + ")";
      std::printf("%-20s %-34s %14s %14s %8s\n", f.algorithm.c_str(), op.c_str(), table_number(f.vorn, false).c_str(),
                  table_number(f.reference, false).c_str(), table_number(ratio_of(f), true).c_str());
      break;
    }
    case SpeedFormat::kCsv:
      // Once per run is enough, since the benchmark is a column of its own.
      if (!g.csv_header_done) {
        std::printf("benchmark,algorithm,operation,unit,vorn,openssl,ratio\n");
        g.csv_header_done = true;
      }
      std::printf("%s,%s,%s,%s,%s,%s,%s\n", csv_field(g.benchmark).c_str(), csv_field(f.algorithm).c_str(),
                  csv_field(f.operation).c_str(), csv_field(f.unit).c_str(), number(f.vorn, "").c_str(),
                  number(f.reference, "").c_str(), number(ratio_of(f), "").c_str());
      break;
    case SpeedFormat::kJson:
      // Nothing is printed yet; speed_run_end writes all rows as one document.
      g.rows.push_back({g.benchmark, f});
      break;
  }
  std::fflush(stdout);
}

void speed_note(const char* fmt, ...) {
  clear_progress();
  FILE* out = g.format == SpeedFormat::kTable ? stdout : stderr;
  va_list ap;
  va_start(ap, fmt);
  const std::string text = vformat(fmt, ap);
  va_end(ap);
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
  if (g.format == SpeedFormat::kJson) g.notes.push_back(g.benchmark + ": " + text);
}

int speed_failure(const char* fmt, ...) {
  clear_progress();
  va_list ap;
  va_start(ap, fmt);
  const std::string text = vformat(fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "vorn-pqc speed %s: %s\n", g.benchmark.c_str(), text.c_str());
  std::fflush(stderr);
  // Kept in every format, though only the JSON document prints the list.
  g.failures.push_back(g.benchmark + ": " + text);
  return 1;
}

void speed_progress(const std::string& algorithm, const char* operation, const char* side) {
  // Asked once, at the first call, and remembered for the rest of the process.
  static const bool tty = isatty(STDERR_FILENO) == 1;
  if (!tty) return;
  // Starts by erasing the previous message and ends without a newline, so successive steps replace
  // each other on one line.
  std::fprintf(stderr, "\r\033[K  measuring %s %s%s%s ...", algorithm.c_str(), operation, side ? " on " : "",
               side ? side : "");
  std::fflush(stderr);
  g.progress_shown = true;
}

void speed_run_end() {
  clear_progress();
  // Table and CSV figures went out as they were measured, so only JSON has something left to
  // write.
  if (g.format != SpeedFormat::kJson) return;
  // Zeroed first, so if uname fails the machine is reported as an empty string.
  utsname u{};
  uname(&u);
  std::printf("{\n  \"tool\": \"vorn-pqc %s\",\n  \"openssl\": %s,\n  \"machine\": %s,\n  \"cpu\": %s,\n"
              "  \"cpus\": %ld,\n  \"date\": %s,\n  \"results\": [",
              VORN_VERSION, json_string(OpenSSL_version(OPENSSL_VERSION)).c_str(), json_string(u.machine).c_str(),
              json_string(cpu_model()).c_str(), sysconf(_SC_NPROCESSORS_ONLN), json_string(g.date).c_str());
  for (size_t i = 0; i < g.rows.size(); i++) {
    const Row& r = g.rows[i];
    // The comma goes before each entry but the first, which leaves none trailing. Missing figures
    // become null.
    std::printf("%s\n    {\"benchmark\": %s, \"algorithm\": %s, \"operation\": %s, \"unit\": %s, "
                "\"vorn\": %s, \"openssl\": %s, \"ratio\": %s}",
                i ? "," : "", json_string(r.benchmark).c_str(), json_string(r.f.algorithm).c_str(),
                json_string(r.f.operation).c_str(), json_string(r.f.unit).c_str(), number(r.f.vorn, "null").c_str(),
                number(r.f.reference, "null").c_str(), number(ratio_of(r.f), "null").c_str());
  }
  std::printf("\n  ]");
  // Both arrays are written even when empty, as [], so a reader can count on the keys being there.
  for (const auto* list : {&g.notes, &g.failures}) {
    std::printf(",\n  \"%s\": [", list == &g.notes ? "notes" : "failures");
    for (size_t i = 0; i < list->size(); i++)
      std::printf("%s\n    %s", i ? "," : "", json_string((*list)[i]).c_str());
    std::printf("%s]", list->empty() ? "" : "\n  ");
  }
  std::printf("\n}\n");
  std::fflush(stdout);
}

}  // namespace vorn::tools
