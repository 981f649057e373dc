/*
 * Loads a plug-in library and stands in for it behind the plug-in interface, turning a failed or
 * throwing query into null, false, zeros or an empty list. load opens the library and resolves its
 * two entry points, but the plug-in instance is made only when a query first needs it. The wrapper
 * and each parser it hands out share one PluginModule, and the last of them to go destroys the
 * instance and closes the library.
 */
#include "import/sources/plugin/ExternalImportPluginWrapper.h"

#include <cwctype>
#include <utility>

#include "platform/os/DynamicLibrary.h"

namespace Velmora::Oravex::ImportExport {

struct PluginModule {
    Foundation::DynamicLibrary library;
    CreatePluginFunction create = nullptr;
    DestroyPluginFunction destroy = nullptr;
    std::wstring path;
    IXVImportPlugin* instance = nullptr;
    // Set before create is called, so a plug-in that throws or returns null is not asked again.
    bool instanceAttempted = false;

    ~PluginModule()
    {
        // The instance goes before the library closes, because destroy is code inside that
        // library. An exception is swallowed, since one leaving a destructor would end the
        // process.
        if (instance != nullptr && destroy != nullptr) {
            try {
                destroy(instance);
            } catch (...) {
            }
        }
        instance = nullptr;
        library.close();
    }
};

namespace {

// A parser handed to the system: forwards to the plug-in's parser and deletes it first,
// then lets go of the module, so the plug-in's code is never unloaded under a live parser.
class ModuleBoundParser final : public IXVImportPluginFileParser {
public:
    ModuleBoundParser(std::shared_ptr<PluginModule> module, IXVImportPluginFileParser* parser)
        : mModule(std::move(module)), mParser(parser)
    {
    }
    ModuleBoundParser(const ModuleBoundParser&) = delete;
    ModuleBoundParser& operator=(const ModuleBoundParser&) = delete;
    ~ModuleBoundParser() override
    {
        // The destructor of the plug-in's parser is plug-in code, so it runs while mModule still
        // holds the library. mModule is released after this body, and the library closes then if
        // nothing else shares it.
        try {
            delete mParser;
        } catch (...) {
        }
    }

    bool openFile(const XVString& path) override { return mParser->openFile(path); }
    bool closeFile() override { return mParser->closeFile(); }
    std::uint64_t getScanCount() override { return mParser->getScanCount(); }
    ExternalScanHeader getScanHeader(std::uint64_t scanIndex) override { return mParser->getScanHeader(scanIndex); }
    ExternalStructuredInfo getStructuredInfo(std::uint64_t scanIndex) override
    {
        return mParser->getStructuredInfo(scanIndex);
    }
    bool selectScan(std::uint64_t scanIndex) override { return mParser->selectScan(scanIndex); }
    bool readNextPoint(ExternalPointRecord& point) override { return mParser->readNextPoint(point); }
    std::uint64_t getPointCount() override { return mParser->getPointCount(); }

private:
    std::shared_ptr<PluginModule> mModule; // declared first: released after the parser
    IXVImportPluginFileParser* mParser;
};

std::string toUtf8(const std::wstring& text) { return XVString(text).getString(); }

} // namespace

std::unique_ptr<ExternalImportPluginWrapper> ExternalImportPluginWrapper::load(const std::wstring& libraryPath)
{
    auto module = std::make_shared<PluginModule>();
    if (!module->library.open(toUtf8(libraryPath)))
        return nullptr;
    module->create = reinterpret_cast<CreatePluginFunction>(module->library.symbol(kCreatePluginEntry));
    module->destroy = reinterpret_cast<DestroyPluginFunction>(module->library.symbol(kDestroyPluginEntry));
    if (module->create == nullptr || module->destroy == nullptr)
        return nullptr; // the module's destructor releases the library
    module->path = libraryPath;
    return std::unique_ptr<ExternalImportPluginWrapper>(new ExternalImportPluginWrapper(std::move(module)));
}

ExternalImportPluginWrapper::ExternalImportPluginWrapper(std::shared_ptr<PluginModule> module)
    : mModule(std::move(module))
{
}

ExternalImportPluginWrapper::~ExternalImportPluginWrapper() = default;

// Creates the instance on first use and returns the same pointer, or the same null, on later
// calls. The flag and the pointer are set without a lock, so calls must not overlap.
IXVImportPlugin* ExternalImportPluginWrapper::obtainInstance()
{
    if (!mModule->instanceAttempted) {
        mModule->instanceAttempted = true;
        try {
            mModule->instance = mModule->create();
        } catch (...) {
            mModule->instance = nullptr;
        }
    }
    return mModule->instance;
}

XVBuffer<ImportFileInfo> ExternalImportPluginWrapper::getFileInfos()
{
    IXVImportPlugin* plugin = obtainInstance();
    if (plugin == nullptr)
        return {};
    try {
        return plugin->getFileInfos();
    } catch (...) {
        return {};
    }
}

IXVImportPluginFileParser* ExternalImportPluginWrapper::createFileParser(const XVString& extension)
{
    IXVImportPlugin* plugin = obtainInstance();
    if (plugin == nullptr)
        return nullptr;
    IXVImportPluginFileParser* parser = nullptr;
    try {
        parser = plugin->createFileParser(extension);
    } catch (...) {
        return nullptr;
    }
    if (parser == nullptr)
        return nullptr;
    // The raw parser has no owner yet, so it must be deleted if allocating its wrapper throws. On
    // success the wrapper owns it and holds a share of the module, which lets the parser outlive
    // this object.
    try {
        return new ModuleBoundParser(mModule, parser);
    } catch (...) {
        delete parser;
        return nullptr;
    }
}

bool ExternalImportPluginWrapper::supportsFile(const XVString& file)
{
    IXVImportPlugin* plugin = obtainInstance();
    if (plugin == nullptr)
        return false;
    try {
        return plugin->supportsFile(file);
    } catch (...) {
        return false;
    }
}

void ExternalImportPluginWrapper::getVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch)
{
    // Zeros are the answer when there is no instance. ImportPluginMgr then refuses the plug-in, as
    // 0 is below its minimum of 3.
    major = minor = patch = 0;
    IXVImportPlugin* plugin = obtainInstance();
    if (plugin == nullptr)
        return;
    try {
        plugin->getVersion(major, minor, patch);
    } catch (...) {
        // The plug-in may have written some of the numbers before it threw, so all three are
        // reset.
        major = minor = patch = 0;
    }
}

XVString ExternalImportPluginWrapper::getPluginPath() { return XVString(mModule->path); }

bool ExternalImportPluginWrapper::listsExtension(const std::wstring& extension)
{
    // Compares at most four characters, stopping at the end of the shorter text.
    auto sameFirstFour = [](const std::wstring& a, const std::wstring& b) {
        // The end of a text counts as a null character. ".LAS" and ".lasx" both match ".las", as
        // only four characters are read, while ".la" fails at index 3, where null meets 's'.
        for (std::size_t i = 0; i < 4; ++i) {
            const wchar_t ca = i < a.size() ? a[i] : L'\0';
            const wchar_t cb = i < b.size() ? b[i] : L'\0';
            if (std::towlower(static_cast<wint_t>(ca)) != std::towlower(static_cast<wint_t>(cb)))
                return false;
            if (ca == L'\0')
                return true;
        }
        return true;
    };
    const XVBuffer<ImportFileInfo> infos = getFileInfos();
    for (std::size_t i = 0; i < infos.count(); ++i) {
        if (sameFirstFour(infos[i].extension.getWString(), extension))
            return true;
    }
    return false;
}

} // namespace Velmora::Oravex::ImportExport
