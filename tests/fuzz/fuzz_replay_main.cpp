// Runs a fuzz target once over every file given, or every file in every
// folder given: the corpus as a regression test in builds without libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The fuzz target's entry point; each file's whole contents are passed to it in one call, the same
// way libFuzzer hands it one input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int run_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable file counts as one failure, but the remaining files are still run.
    if (!in) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int failures = 0, runs = 0;
    for (int i = 1; i < argc; i++) {
        struct stat st;
        // A path that does not exist ends the program at once with status 1, before any later
        // argument is looked at.
        if (stat(argv[i], &st) != 0) {
            fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 1;
        }
        if (!S_ISDIR(st.st_mode)) {
            failures += run_file(argv[i]);
            runs++;
            continue;
        }
        DIR *dir = opendir(argv[i]);
        // If opendir fails, the loop body never runs and the folder adds no runs. Entries starting
        // with '.' are skipped, which covers "." and "..". Folders are not searched below their
        // first level.
        while (dirent *e = dir ? readdir(dir) : nullptr) {
            if (e->d_name[0] == '.')
                continue;
            failures += run_file(std::string(argv[i]) + "/" + e->d_name);
            runs++;
        }
        if (dir)
            closedir(dir);
    }
    printf("%d inputs run\n", runs);
    // The exit status is 1 when any file could not be read, or when nothing ran at all, such as a
    // lone empty folder.
    return failures != 0 || runs == 0;
}
