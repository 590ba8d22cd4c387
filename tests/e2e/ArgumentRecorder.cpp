// Stands in for an updated AppImage in the update's end-to-end test: writes the arguments it was
// started with, one a line, to the file $QUILLMARK_RECORDED_ARGUMENTS names, and ends.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    const char* path = std::getenv("QUILLMARK_RECORDED_ARGUMENTS");
    if (!path) return 1;
    std::ofstream record(path);
    for (int i = 0; i < argc; ++i) record << argv[i] << '\n';
    record.close();
    return record ? 0 : 1;
}
