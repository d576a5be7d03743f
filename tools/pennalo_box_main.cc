// pennalo-box: inspects box files from outside the app, for support and for
// testing the format.
//
//   pennalo-box dump FILE [--key HEX64 | --legacy]
//       prints every live entry as one JSON line: {"key", "type", "value"};
//       records of the app's adapters show their JSON.
//   pennalo-box verify FILE... [--key HEX64 | --legacy]
//       prints frame count, live entries, superseded frames and the offset
//       of a broken tail.
//
// Exit status: 0 intact, 1 broken (a broken tail or unreadable content),
// 2 the file cannot be read (or bad arguments). Files are only read: no lock
// is taken and nothing is repaired.
#include <cmath>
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

// Throws std::runtime_error when the file cannot be read.
FileReport readBox(const std::string& path, const BoxCipher* cipher) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  static const AdapterRegistry adapters = everyAdapter();
  FileReport report;
  try {
    auto scan = format::scanFrames(
        bytes, adapters, cipher, [&](std::size_t, std::uint32_t, format::DecodedFrame&& frame) {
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
               "       pennalo-box verify FILE... [--key HEX64 | --legacy]\n";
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
  for (const auto& [key, value] : report.live) {
    Json line = Json::object();
    line["key"] = key.isInt() ? Json(key.asInt()) : Json(key.asString());
    line["type"] = typeName(value);
    line["value"] = toJson(value);
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  }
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string command = args.front();
  std::optional<BoxCipher> cipher;
  std::vector<std::string> files;
  try {
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--legacy" && !cipher) {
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
  return usage();
}
