#pragma once
// File helpers of the range-image write-side tests: a fresh temporary folder and raw byte
// access to written files.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace xvtest {

// A fresh folder under the system temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device rd;
        for (;;) {
            mPath = std::filesystem::temp_directory_path() /
                    ("xv-riw-" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(mPath))
                break;
        }
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::filesystem::path& path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

inline std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

template <typename T>
T readAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

} // namespace xvtest
