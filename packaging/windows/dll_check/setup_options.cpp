/*
 * Splits a setup command line into arguments, checks each against a fixed set of options and
 * stores the values in an Options. Parse skips the program's name, then loops: it cuts out one
 * argument, separates name from value, refuses unknown or repeated names and validates the value.
 * The rule that two USB IDs go together is tested after the loop, since they may come in either
 * order. Options is reset first and filled on the way, so after a refusal it may hold some values;
 * use it only on kOk.
 */
#include "setup_options.h"

#include <cctype>
#include <vector>

namespace setup_options {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One argument from `at` on, by the C runtime's rules; `at` ends after it.
std::string NextArgument(const std::string& line, std::size_t* at) {
  std::string argument;
  bool quoted = false;
  std::size_t i = *at;
  // A blank ends the argument only outside quotes, so an unclosed quote takes in everything up to
  // the end of the line.
  while (i < line.size() && (quoted || !IsBlank(line[i]))) {
    if (line[i] == '\\') {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        // Backslashes before a quote count in pairs: two and a quote give one backslash, and the
        // quote is left for the next round to toggle quoting; three and a quote give one backslash
        // and a literal quote.
        argument.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          argument.push_back('"');
          ++i;
        }
      } else {
        argument.append(slashes, '\\');
      }
    } else if (line[i] == '"') {
      // "" inside quotes is a quote.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        // Quoting stays on after the pair: "a""b c" is the single argument a"b c.
        argument.push_back('"');
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else {
      argument.push_back(line[i++]);
    }
  }
  *at = i;
  return argument;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// An absolute folder: X:\... or \\server\share...
bool IsAbsoluteFolder(const std::string& path) {
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     path[2] == '\\';
  const bool unc = path.size() > 2 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
  // Both searches start at index 2 to pass over the drive's own colon. Refusing / also catches an
  // option after the folder: /D=C:\a /S yields the value C:\a /S, which fails here.
  return (drive || unc) && path.find_first_of("/\"*?<>|", 2) == std::string::npos &&
         path.find(':', 2) == std::string::npos;
}

}  // namespace

std::string UsbId(const std::string& text) {
  std::string digits = text;
  // The prefix goes before the length test, so 0x12 leaves two digits and is refused, although it
  // has four characters.
  if (StartsWith(digits, "0x") || StartsWith(digits, "0X")) digits.erase(0, 2);
  if (digits.size() != 4) return {};
  for (char& c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return digits;
}

Status Parse(const std::string& line, Options* options, std::string* error) {
  *options = Options{};
  // The program's name: up to the next quote when quoted, else a blank; no
  // escapes.
  std::size_t at = 0;
  if (!line.empty() && line[0] == '"') {
    const std::size_t end = line.find('"', 1);
    // An unclosed quote makes the whole line the program's name, which leaves no options and
    // returns kOk.
    at = end == std::string::npos ? line.size() : end + 1;
  }
  while (at < line.size() && !IsBlank(line[at])) ++at;

  std::vector<std::string> seen;
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    const std::size_t start = at;
    std::string argument;
    bool restOfLine = false;
    // Tested on the raw line, before any unquoting. An argument quoted as a whole starts with a
    // quote instead, goes through NextArgument and must pass the last-option test below.
    if (StartsWith(line.substr(start), "/D=")) {
      // The setup program's own rule: the rest of the line.
      std::string rest = line.substr(start + 3);
      while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();
      if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
      argument = "/D=" + rest;
      at = line.size();
      restOfLine = true;
    } else {
      argument = NextArgument(line, &at);
    }
    const std::size_t equals = argument.find('=');
    // The name keeps its equals sign, so /S=1 and a bare /HOSTPORTDLL are both unknown options.
    const std::string name = argument.substr(0, equals == std::string::npos ? argument.size() : equals + 1);
    const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
    const bool known = name == "/S" || name == "/NCRC" || name == "/HOSTPORTDLL=" ||
                       name == "/PRINTER_VENDOR_ID=" || name == "/PRINTER_PRODUCT_ID=" || name == "/D=";
    if (!known) {
      *error = "unknown option " + argument + " (the options are /S, /HOSTPORTDLL=<file>, "
               "/PRINTER_VENDOR_ID=<id>, /PRINTER_PRODUCT_ID=<id> and, last, /D=<folder>)";
      return kUnknownOption;
    }
    for (const std::string& earlier : seen) {
      if (earlier == name) {
        *error = "option " + name + " given twice";
        return kUnknownOption;
      }
    }
    seen.push_back(name);
    if (name == "/D=") {
      if (!restOfLine && at < line.size() && line.find_first_not_of(" \t", at) != std::string::npos) {
        *error = "/D=<folder> must be the last option";
        return kBadValue;
      }
      if (!IsAbsoluteFolder(value)) {
        *error = "cannot read the folder of /D=" + value +
                 " (a full path such as C:\\Tools\\RX-8140KT, with no other option after it)";
        return kBadValue;
      }
      options->installDir = value;
    } else if (name == "/HOSTPORTDLL=") {
      if (value.empty() || value.find('"') != std::string::npos) {
        *error = "cannot read the file name of /HOSTPORTDLL=" + value;
        return kBadValue;
      }
      options->hostPortDll = value;
    } else if (name == "/PRINTER_VENDOR_ID=" || name == "/PRINTER_PRODUCT_ID=") {
      const std::string id = UsbId(value);
      if (id.empty()) {
        *error = "cannot read the USB ID of " + argument + " (4 hex digits, e.g. 1A2B or 0x1A2B)";
        return kBadValue;
      }
      (name == "/PRINTER_VENDOR_ID=" ? options->vendorId : options->productId) = id;
    }
  }
  // The tool takes the two IDs only together.
  if (options->vendorId.empty() != options->productId.empty()) {
    *error = "/PRINTER_VENDOR_ID= and /PRINTER_PRODUCT_ID= go together: give both, or neither";
    return kBadValue;
  }
  return kOk;
}

}  // namespace setup_options
