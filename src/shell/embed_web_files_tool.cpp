// qv-embed-web: turns the front-end build folder into the program's table of embedded web files.
//   qv-embed-web <dist folder> <out.cpp> <out.bin>
// Every file is compressed into one Brotli stream and appended to out.bin, which out.cpp pulls
// into the binary with .incbin (a byte array of this size would make the compiler crawl).

#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/embedded_files.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;
  std::string data;
  size_t offset = 0;
  size_t compressed_size = 0;
};

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string compress(const Entry& entry) {
  BrotliEncoderMode mode = BROTLI_MODE_GENERIC;
  if (ends_with(entry.path, ".html") || ends_with(entry.path, ".js") || ends_with(entry.path, ".css") ||
      ends_with(entry.path, ".json") || ends_with(entry.path, ".svg")) {
    mode = BROTLI_MODE_TEXT;
  } else if (ends_with(entry.path, ".ttf") || ends_with(entry.path, ".woff")) {
    mode = BROTLI_MODE_FONT;
  }
  size_t size = BrotliEncoderMaxCompressedSize(entry.data.size());
  if (size == 0) size = entry.data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, entry.data.size(),
                             reinterpret_cast<const uint8_t*>(entry.data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli could not compress " + entry.path);
  }
  out.resize(size);
  return out;
}

// The page's policy allows scripts only from the program's own files: an inline script in a page
// would be refused at run time, so it is refused here, where the cause is still obvious.
void refuse_inline_scripts(const Entry& page) {
  std::string lower = page.data;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (size_t at = lower.find("<script"); at != std::string::npos; at = lower.find("<script", at + 1)) {
    size_t close = lower.find('>', at);
    std::string tag = lower.substr(at, close == std::string::npos ? std::string::npos : close - at);
    static const std::regex source_attribute(R"(\ssrc\s*=)");
    if (!std::regex_search(tag, source_attribute)) {
      throw std::runtime_error(page.path + " holds an inline script, which the content security policy refuses");
    }
  }
}

std::string asm_quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_file(const fs::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: qv-embed-web <dist folder> <out.cpp> <out.bin>\n";
    return 2;
  }
  try {
    const fs::path dist = fs::absolute(argv[1]);
    const fs::path out_cpp = argv[2];
    const fs::path out_bin = fs::absolute(argv[3]);

    std::vector<Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (!item.is_regular_file()) continue;
      entries.push_back({"/" + fs::relative(item.path(), dist).generic_string(), read_file(item.path())});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    auto index = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.path == "/index.html"; });
    if (index == entries.end()) throw std::runtime_error(dist.string() + " has no index.html: run the web build first");
    for (const Entry& entry : entries) {
      if (ends_with(entry.path, ".html")) refuse_inline_scripts(entry);
    }

    std::string blob;
    uint64_t digest = 0;
    for (Entry& entry : entries) {
      std::string stream = compress(entry);
      entry.offset = blob.size();
      entry.compressed_size = stream.size();
      blob += stream;
      digest = qv::shell::embedded_path_hash(digest, stream);
    }

    size_t slot_count = 8;
    while (slot_count < 2 * entries.size()) slot_count *= 2;
    uint64_t seed = 0;
    std::vector<int32_t> slots;
    auto place_all = [&](uint64_t candidate) {
      slots.assign(slot_count, -1);
      for (size_t i = 0; i < entries.size(); ++i) {
        int32_t& slot = slots[qv::shell::embedded_path_hash(candidate, entries[i].path) & (slot_count - 1)];
        if (slot >= 0) return false;
        slot = static_cast<int32_t>(i);
      }
      return true;
    };
    for (seed = 1; !place_all(seed); ++seed) {
      if (seed % 100000 == 0) slot_count *= 2;  // too crowded: give the paths more room
    }

    std::ostringstream cpp;
    cpp << "// Generated by qv-embed-web from the front-end build; do not edit.\n"
        << "// Blob digest " << std::hex << digest << std::dec << " (" << blob.size() << " bytes).\n"
        << "#include \"shell/embedded_files.h\"\n\n"
        << "__asm__(" << cpp_string(".section .rodata.qv_embedded_web_blob,\"a\",@progbits\n") << "\n"
        << "        " << cpp_string(".balign 16\n") << "\n"
        << "        " << cpp_string(".globl qv_embedded_web_blob\n") << "\n"
        << "        " << cpp_string(".hidden qv_embedded_web_blob\n") << "\n"
        << "        " << cpp_string(".type qv_embedded_web_blob, @object\n") << "\n"
        << "        " << cpp_string("qv_embedded_web_blob:\n") << "\n"
        << "        " << cpp_string(".incbin \"" + asm_quoted(out_bin.string()) + "\"\n") << "\n"
        << "        " << cpp_string(".size qv_embedded_web_blob, " + std::to_string(blob.size()) + "\n") << "\n"
        << "        " << cpp_string(".previous\n") << ");\n\n"
        << "extern \"C\" const unsigned char qv_embedded_web_blob[];\n\n"
        << "namespace qv::shell {\nnamespace {\n\n"
        << "constexpr EmbeddedFile kFiles[] = {\n";
    for (const Entry& entry : entries) {
      cpp << "    {" << cpp_string(entry.path) << ", " << entry.offset << ", " << entry.compressed_size << ", "
          << entry.data.size() << "},\n";
    }
    cpp << "};\n\nconstexpr int32_t kSlots[] = {";
    for (size_t i = 0; i < slots.size(); ++i) cpp << (i ? ", " : "") << slots[i];
    cpp << "};\n\n}  // namespace\n\n"
        << "const EmbeddedWebFiles& embedded_web_files() {\n"
        << "  static const EmbeddedWebFiles table{qv_embedded_web_blob, kFiles, kSlots, " << seed << "ULL};\n"
        << "  return table;\n}\n\n}  // namespace qv::shell\n";

    fs::create_directories(out_bin.parent_path());
    write_file(out_bin, blob);
    write_file(out_cpp, cpp.str());
    std::cout << "qv-embed-web: " << entries.size() << " files, " << blob.size() << " bytes compressed\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "qv-embed-web: " << error.what() << '\n';
    return 1;
  }
}
