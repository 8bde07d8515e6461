// Replays fuzz inputs without libFuzzer (any compiler): each argument is a
// file or a folder of files. A target that names the outcome of an input
// (FuzzInputLabel) must name the seed's own: a seed called
// "ready-timeout" or "ready-timeout.wrap" must end in that row. Inputs that
// libFuzzer found (crash-..., timeout-..., and the like) are only replayed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) const char* FuzzInputLabel();

namespace {

bool IsFinding(const std::string& name) {
    for (const char* prefix : {"crash-", "timeout-", "oom-", "leak-", "slow-unit-"}) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

bool Replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::string name = file.filename().string();
    if (FuzzInputLabel == nullptr || IsFinding(name)) {
        return true;
    }
    const char* label = FuzzInputLabel();
    const std::string expected = name.substr(0, name.find('.'));
    if (label == nullptr || expected != label) {
        std::fprintf(stderr, "%s: ended in %s\n", file.string().c_str(), label != nullptr ? label : "nothing");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else {
            files.emplace_back(argv[i]);
        }
        for (const auto& file : files) {
            ++inputs;
            failures += Replay(file) ? 0 : 1;
        }
    }
    std::printf("%d inputs replayed", inputs);
    if (FuzzInputLabel != nullptr) {
        std::printf(", %d ended in another row than their name", failures);
    }
    std::printf("\n");
    return failures == 0 && inputs > 0 ? 0 : 1;
}
