// Command-line host of the import library: converts scan files into indexed scan files.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("xvconvert 0.1.0\n");
            return 0;
        }
    }
    std::printf("usage: xvconvert [options] FILE...\n");
    return 0;
}
