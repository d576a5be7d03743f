// pennalo-box: inspects box files from outside the app, for support and for
// testing the format.
//
//   pennalo-box dump FILE [--key HEX64 | --legacy]
//       prints every live entry as one JSON line: {"key", "type", "value"};
//       records of the app's adapters show their JSON.
//   pennalo-box verify FILE... [--key HEX64 | --legacy]
//       prints frame count, live entries, superseded frames and the offset
//       of a broken tail.
//   pennalo-box salvage FILE [--out NEW] [--key HEX64 | --legacy]
//       finds the intact frames anywhere in FILE — the bytes the store cut
//       off a damaged box and kept in NAME.kist.damaged-N — and prints the
//       entries they hold, like dump (a later frame of a key wins). With
//       --out the intact frames are copied unchanged, in order, into the
//       new data file NEW (never an existing one), which the store and dump
//       read like any box. A summary goes to standard error.
//
// Exit status: 0 intact (salvage: at least one frame found), 1 broken (a
// broken tail or unreadable content; salvage: nothing found), 2 the file
// cannot be read or written (or bad arguments). The input files are only
// read: no lock is taken and nothing is repaired.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "box/box_format.h"
#include "constants/build_config.h"

namespace {

using namespace pennalo::box;
using Json = nlohmann::ordered_json;

// What any adapter wrote, kept as the first value of its payload (the app's
// adapters write exactly one string of JSON text).
struct RawRecord {
  std::uint8_t typeId;
  BoxValue payload;
};

class RawRecordAdapter : public TypeAdapter<RawRecord> {
 public:
  using TypeAdapter::TypeAdapter;
  RawRecord read(BinaryReader& reader) const override { return {typeId(), reader.readValue()}; }
  void write(BinaryWriter& writer, const RawRecord& record) const override {
    writer.writeValue(record.payload);
  }
};

AdapterRegistry everyAdapter() {
  AdapterRegistry registry;
  for (int id = 0; id <= TypeAdapterBase::kMaxTypeId; ++id)
    registry.add(std::make_shared<RawRecordAdapter>(id));
  return registry;
}

Json number(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  return d;
}

Json toJson(const BoxValue& value);

std::string typeName(const BoxValue& value) {
  using K = BoxValue::Kind;
  switch (value.kind()) {
    case K::null:
      return "null";
    case K::integer:
      return "int";
    case K::floating:
      return "double";
    case K::boolean:
      return "bool";
    case K::string:
      return "string";
    case K::bytes:
      return "bytes";
    case K::intList:
      return "int-list";
    case K::doubleList:
      return "double-list";
    case K::boolList:
      return "bool-list";
    case K::stringList:
      return "string-list";
    case K::list:
      return "list";
    case K::map:
      return "map";
    case K::record:
      return "record:" + std::to_string(value.recordAs<RawRecord>().typeId);
  }
  return "?";
}

Json toJson(const BoxValue& value) {
  using K = BoxValue::Kind;
  switch (value.kind()) {
    case K::null:
      return nullptr;
    case K::integer:
      return value.asInt();
    case K::floating:
      return number(value.asDouble());
    case K::boolean:
      return value.asBool();
    case K::string:
      return value.asString();
    case K::bytes:
      return value.asBytes();
    case K::intList:
      return value.asIntList();
    case K::doubleList: {
      Json out = Json::array();
      for (double d : value.asDoubleList()) out.push_back(number(d));
      return out;
    }
    case K::boolList: {
      Json out = Json::array();
      for (bool b : value.asBoolList()) out.push_back(b);
      return out;
    }
    case K::stringList:
      return value.asStringList();
    case K::list: {
      Json out = Json::array();
      for (const auto& v : value.asList()) out.push_back(toJson(v));
      return out;
    }
    case K::map: {
      bool stringKeys = true;
      for (const auto& [k, v] : value.asMap()) stringKeys = stringKeys && k.kind() == K::string;
      Json out = stringKeys ? Json::object() : Json::array();
      for (const auto& [k, v] : value.asMap()) {
        if (stringKeys)
          out[k.asString()] = toJson(v);
        else
          out.push_back(Json::array({toJson(k), toJson(v)}));
      }
      return out;
    }
    case K::record: {
      const BoxValue& payload = value.recordAs<RawRecord>().payload;
      if (payload.kind() == K::string) {
        Json parsed = Json::parse(payload.asString(), nullptr, false);
        if (!parsed.is_discarded()) return parsed;
      }
      return toJson(payload);
    }
  }
  return nullptr;
}

struct FileReport {
  std::size_t frames = 0;
  std::size_t superseded = 0;
  std::map<BoxKey, BoxValue> live;
  std::optional<std::size_t> brokenAt;
  std::optional<std::string> contentError;
};

const AdapterRegistry& adapters() {
  static const AdapterRegistry registry = everyAdapter();
  return registry;
}

// Throws std::runtime_error when the file cannot be read.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// Applies one frame to the live entries, counting what it supersedes.
void applyFrame(FileReport& report, format::DecodedFrame&& frame) {
  auto it = report.live.find(frame.key);
  if (frame.value) {
    if (it != report.live.end()) {
      ++report.superseded;
      it->second = std::move(*frame.value);
    } else {
      report.live.emplace(std::move(frame.key), std::move(*frame.value));
    }
  } else if (it != report.live.end()) {
    ++report.superseded;
    report.live.erase(it);
  }
}

void printEntries(const FileReport& report) {
  for (const auto& [key, value] : report.live) {
    Json line = Json::object();
    line["key"] = key.isInt() ? Json(key.asInt()) : Json(key.asString());
    line["type"] = typeName(value);
    line["value"] = toJson(value);
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  }
}

// Throws std::runtime_error when the file cannot be read.
FileReport readBox(const std::string& path, const BoxCipher* cipher) {
  Bytes bytes = readFile(path);
  FileReport report;
  try {
    auto scan = format::scanFrames(bytes, adapters(), cipher,
                                   [&](std::size_t, std::uint32_t, format::DecodedFrame&& frame) {
                                     applyFrame(report, std::move(frame));
                                   });
    report.frames = scan.frames;
    if (scan.broken) report.brokenAt = scan.validLength;
  } catch (const BoxError& e) {
    report.contentError = e.what();
  }
  return report;
}

int usage() {
  std::cerr << "usage: pennalo-box dump FILE [--key HEX64 | --legacy]\n"
               "       pennalo-box verify FILE... [--key HEX64 | --legacy]\n"
               "       pennalo-box salvage FILE [--out NEW] [--key HEX64 | --legacy]\n";
  return 2;
}

int dump(const std::string& path, const BoxCipher* cipher) {
  FileReport report;
  try {
    report = readBox(path, cipher);
  } catch (const std::exception& e) {
    std::cerr << "pennalo-box: " << e.what() << "\n";
    return 2;
  }
  printEntries(report);
  if (report.contentError) {
    std::cerr << "pennalo-box: " << path << ": " << *report.contentError << "\n";
    return 1;
  }
  if (report.brokenAt) {
    std::cerr << "pennalo-box: " << path << ": broken tail at offset " << *report.brokenAt << "\n";
    return 1;
  }
  return 0;
}

int verify(const std::vector<std::string>& paths, const BoxCipher* cipher) {
  int status = 0;
  for (const auto& path : paths) {
    if (paths.size() > 1) std::cout << path << ":\n";
    FileReport report;
    try {
      report = readBox(path, cipher);
    } catch (const std::exception& e) {
      std::cout << "unreadable: " << e.what() << "\n";
      status = 2;
      continue;
    }
    std::cout << "frames: " << report.frames << "\n"
              << "live entries: " << report.live.size() << "\n"
              << "superseded frames: " << report.superseded << "\n";
    if (report.brokenAt)
      std::cout << "broken tail at offset: " << *report.brokenAt << "\n";
    else if (!report.contentError)
      std::cout << "broken tail: none\n";
    if (report.contentError) std::cout << "content error: " << *report.contentError << "\n";
    if ((report.brokenAt || report.contentError) && status == 0) status = 1;
  }
  return status;
}

// Writes `bytes` to the new file `path` (0600); refuses an existing path.
void writeNewFile(const std::string& path, const Bytes& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  bool synced = ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 || !synced)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(err));
}

int salvage(const std::string& path, const std::optional<std::string>& out,
            const BoxCipher* cipher) {
  Bytes bytes;
  try {
    bytes = readFile(path);
  } catch (const std::exception& e) {
    std::cerr << "pennalo-box: " << e.what() << "\n";
    return 2;
  }
  FileReport report;
  Bytes frames;
  auto found = format::salvageFrames(
      bytes, adapters(), cipher,
      [&](std::size_t offset, std::uint32_t length, format::DecodedFrame&& frame) {
        frames.insert(frames.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
        applyFrame(report, std::move(frame));
      });
  printEntries(report);
  std::cerr << "pennalo-box: " << path << ": " << found.frames << " intact frames, "
            << report.live.size() << " entries, " << found.skippedBytes << " bytes skipped";
  if (found.contentErrors > 0) std::cerr << ", " << found.contentErrors << " unreadable frames";
  std::cerr << "\n";
  if (out && found.frames > 0) {
    try {
      writeNewFile(*out, frames);
    } catch (const std::exception& e) {
      std::cerr << "pennalo-box: " << e.what() << "\n";
      return 2;
    }
    std::cerr << "pennalo-box: written to " << *out << "\n";
  }
  return found.frames > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string command = args.front();
  std::optional<BoxCipher> cipher;
  std::vector<std::string> files;
  std::optional<std::string> out;
  try {
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--out" && i + 1 < args.size() && !out && command == "salvage") {
        out = args[++i];
      } else if (args[i] == "--legacy" && !cipher) {
        cipher = BoxCipher::fromText(pennalo::build_config::kLegacyBoxKey);
      } else if (args[i] == "--key" && i + 1 < args.size() && !cipher) {
        cipher = BoxCipher::fromHex(args[++i]);
      } else if (args[i].rfind("--", 0) == 0) {
        return usage();
      } else {
        files.push_back(args[i]);
      }
    }
  } catch (const BoxError& e) {
    std::cerr << "pennalo-box: " << e.what() << "\n";
    return 2;
  }
  const BoxCipher* key = cipher ? &*cipher : nullptr;
  if (command == "dump" && files.size() == 1) return dump(files.front(), key);
  if (command == "verify" && !files.empty()) return verify(files, key);
  if (command == "salvage" && files.size() == 1) return salvage(files.front(), out, key);
  return usage();
}
