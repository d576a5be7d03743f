/*
 * Builds the text of the periodic .service and .timer units and writes a unit file to disk only
 * when its content differs. systemdQuote turns each argument into one double-quoted literal,
 * systemdCommandLine joins these for Exec lines, and the two text builders place those lines among
 * fixed directives. writeUnitFile reports whether it changed the file, so a caller can reload the
 * manager only after a real change.
 */
#include "platform/background_tasks/systemd_units.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace pennalo::platform {

// For example, the argument `a b%c` becomes `"a b%%c"`: the space stays inside the quotes, and the
// doubled percent stops systemd from reading a specifier.
std::string systemdQuote(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    switch (c) {
      case '\n':
      case '\r':
      case '\0':
        // This is thrown before anything is returned, so no partly quoted text reaches a unit
        // file.
        throw std::invalid_argument("A unit file argument cannot hold a line break or NUL");
      case '\\':
      case '"':
        out += '\\';
        out += c;
        break;
      case '%':
        out += "%%";
        break;
      case '$':
        out += "$$";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string systemdCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    // A space goes only between arguments; an empty argv yields an empty string.
    if (!line.empty()) line += ' ';
    line += systemdQuote(arg);
  }
  return line;
}

std::string serviceUnitText(const PeriodicUnitSpec& spec) {
  std::ostringstream out;
  out << "# Written by Pennalo; removed when the last account is signed out.\n"
      << "[Unit]\n"
      << "Description=" << spec.description << "\n"
      << "Wants=network-online.target\n"
      << "After=network-online.target\n"
      << "\n[Service]\n"
      << "Type=oneshot\n";
  // When the condition is empty, no ExecCondition line is written at all.
  if (!spec.condition.empty())
    out << "ExecCondition=" << systemdCommandLine(spec.condition) << "\n";
  out << "ExecStart=" << systemdCommandLine(spec.command) << "\n";
  return out.str();
}

std::string timerUnitText(const PeriodicUnitSpec& spec, const std::string& serviceName) {
  std::ostringstream out;
  out << "# Written by Pennalo; removed when the last account is signed out.\n"
      << "[Unit]\n"
      << "Description=" << spec.description << "\n"
      << "\n[Timer]\n"
      << "OnActiveSec=2min\n"
      << "OnUnitActiveSec=" << spec.intervalMinutes << "min\n"
      << "RandomizedDelaySec=" << spec.randomizedDelaySeconds << "s\n"
      << "WakeSystem=false\n"
      << "Unit=" << serviceName << "\n"
      << "\n[Install]\n"
      << "WantedBy=timers.target\n";
  return out.str();
}

bool writeUnitFile(const std::filesystem::path& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // When the content is identical, the file is left untouched and false is returned, so the
      // caller skips the reload.
      if (current == text) return false;
    }
  }
  std::filesystem::create_directories(path.parent_path());
  // The temporary file sits beside the target, so the rename stays in one directory and replaces
  // the file in one step.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // This is checked after flush, so a write that failed while buffered is reported before the
    // rename.
    if (!out)
      throw std::system_error(errno, std::generic_category(), "Cannot write " + temporary.string());
  }
  ::chmod(temporary.c_str(), 0644);
  // The rename replaces any existing file at `path`, so readers see either the old content or the
  // new, never a partial file.
  std::filesystem::rename(temporary, path);
  return true;
}

}  // namespace pennalo::platform
