// Floor of the text road for the end-to-end benchmark: reads the file in large blocks and parses
// every number of every line with std::from_chars on one thread, keeping a checksum so nothing is
// optimised away. Count lines (a single number) are parsed like any other. Prints
// "floor text <points> <seconds>".
//
// usage: e2e_text_floor FILE

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_text_floor FILE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "e2e_text_floor: cannot open %s\n", argv[1]);
        return 1;
    }
    constexpr std::size_t kBlock = std::size_t(1) << 22;
    std::vector<char> buffer(kBlock + 4096);
    std::size_t carried = 0;
    std::uint64_t points = 0;
    double checksum = 0.0;
    bool more = true;
    while (more) {
        const std::size_t got = std::fread(buffer.data() + carried, 1, kBlock, file);
        more = got == kBlock;
        std::size_t end = carried + got;
        // Parse whole lines only; the tail of a block waits for the next one.
        std::size_t last = end;
        if (more) {
            while (last > 0 && buffer[last - 1] != '\n')
                --last;
            if (last == 0) {
                std::fprintf(stderr, "e2e_text_floor: a line is longer than a block\n");
                std::fclose(file);
                return 1;
            }
        }
        const char* p = buffer.data();
        const char* const stop = buffer.data() + last;
        while (p < stop) {
            int fields = 0;
            while (p < stop && *p != '\n') {
                while (p < stop && (*p == ' ' || *p == '\t' || *p == '\r'))
                    ++p;
                if (p >= stop || *p == '\n')
                    break;
                double value = 0.0;
                const auto [next, ec] = std::from_chars(p, stop, value);
                if (ec != std::errc()) {
                    while (p < stop && *p != ' ' && *p != '\t' && *p != '\n')
                        ++p;
                    continue;
                }
                checksum += value;
                ++fields;
                p = next;
            }
            if (fields >= 3)
                ++points;
            if (p < stop)
                ++p;
        }
        carried = end - last;
        std::memmove(buffer.data(), buffer.data() + last, carried);
        if (carried + kBlock > buffer.size())
            buffer.resize(carried + kBlock);
    }
    std::fclose(file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("floor text %llu %.3f checksum %.6g\n", static_cast<unsigned long long>(points), seconds, checksum);
    return 0;
}
