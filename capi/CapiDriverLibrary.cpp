/*
 * Turns a driver name into a library file, opens it with dlopen and fills a TCapiEntryPoints with
 * its exports. Load keeps the handle even when exports are missing, so the caller must still call
 * Unload; TCapi20::LoadCAPI does this through UnloadCAPI. A library with no CAPI_REGISTER at all
 * is offered to BindPlatformCapi instead. GetFatal looks up the driver's fatal-text function on
 * demand, and only for a library that is not the platform one.
 */
#include "CapiDriverLibrary.h"

#include "PlatformCapiAdapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <dlfcn.h>

namespace {
constexpr char kDefaultDriver[] = "capi2032.dll";
constexpr char kSimulatedController[] = "sim";

// The simulated controller: the one built beside the running program when
// there is one (a build tree), else the one installed with the programs.
QString SimulatedControllerFile()
{
    // applicationDirPath needs an application object; without one, only the installed path is
    // used.
    if (QCoreApplication::instance() != nullptr) {
        const QString beside
            = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../sim/libvessik-sim.so"));
        if (QFileInfo::exists(beside))
            return QFileInfo(beside).canonicalFilePath();
    }
    return QStringLiteral(VESSIK_SIM_LIBRARY);
}

template <typename Function>
bool Resolve(void* handle, const char* name, Function& target)
{
    // A missing name leaves the field null, which is what Complete later checks.
    target = reinterpret_cast<Function>(dlsym(handle, name));
    return target != nullptr;
}
} // namespace

bool TCapiEntryPoints::Complete() const
{
    // Every one of the ten exports must be bound; one null entry makes the set incomplete.
    return CAPI_REGISTER && CAPI_RELEASE && CAPI_PUT_MESSAGE && CAPI_GET_MESSAGE && CAPI_WAIT_FOR_SIGNAL
        && CAPI_GET_MANUFACTURER && CAPI_GET_VERSION && CAPI_GET_SERIAL_NUMBER && CAPI_GET_PROFILE
        && CAPI_INSTALLED;
}

TCapiDriverLibrary::~TCapiDriverLibrary()
{
    Unload();
}

QString TCapiDriverLibrary::FileName(const QString& name)
{
    // The default driver name, in any letter case, stands for the platform's CAPI library, so a
    // caller's default works here unchanged.
    if (name.compare(QLatin1String(kDefaultDriver), Qt::CaseInsensitive) == 0)
        return QLatin1String(kPlatformCapiLibrary);
    if (name == QLatin1String(kSimulatedController))
        return SimulatedControllerFile();
    return name;
}

TCapiDriverLibrary::TLoadResult TCapiDriverLibrary::Load(const QString& name, uint32_t& systemError)
{
    systemError = 0;
    // While a library is held, any name counts as loaded; another one can only be opened after
    // Unload.
    if (m_handle != nullptr)
        return TLoadResult::Loaded;
    const QString file = FileName(name);
    // Cleared first, so a value left by an earlier call is not reported as this failure.
    errno = 0;
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlopen sets errno only when a system call failed; a file that is
        // there but no loadable library counts as a bad executable format.
        systemError = uint32_t(errno != 0 ? errno : ENOEXEC);
        // For example, a missing "/opt/x.so" with errno still 0 reports ENOENT rather than
        // ENOEXEC.
        if (errno == 0 && file.contains(QLatin1Char('/')) && !QFileInfo::exists(file))
            systemError = ENOENT;
        return TLoadResult::LoadFailed;
    }
    TCapiEntryPoints entry;
    // Resolve every export, so a missing one is found whatever its place.
    bool complete = true;
    complete = Resolve(handle, "CAPI_REGISTER", entry.CAPI_REGISTER) && complete;
    complete = Resolve(handle, "CAPI_RELEASE", entry.CAPI_RELEASE) && complete;
    complete = Resolve(handle, "CAPI_PUT_MESSAGE", entry.CAPI_PUT_MESSAGE) && complete;
    complete = Resolve(handle, "CAPI_GET_MESSAGE", entry.CAPI_GET_MESSAGE) && complete;
    complete = Resolve(handle, "CAPI_WAIT_FOR_SIGNAL", entry.CAPI_WAIT_FOR_SIGNAL) && complete;
    complete = Resolve(handle, "CAPI_GET_MANUFACTURER", entry.CAPI_GET_MANUFACTURER) && complete;
    complete = Resolve(handle, "CAPI_GET_VERSION", entry.CAPI_GET_VERSION) && complete;
    complete = Resolve(handle, "CAPI_GET_SERIAL_NUMBER", entry.CAPI_GET_SERIAL_NUMBER) && complete;
    complete = Resolve(handle, "CAPI_GET_PROFILE", entry.CAPI_GET_PROFILE) && complete;
    complete = Resolve(handle, "CAPI_INSTALLED", entry.CAPI_INSTALLED) && complete;
    bool platform = false;
    // Only when CAPI_REGISTER is missing; a library that has it but lacks others stays
    // MissingExport.
    if (!complete && entry.CAPI_REGISTER == nullptr) {
        // No CAPI 2.0 names at all: perhaps the platform's own CAPI library.
        platform = BindPlatformCapi(handle, entry);
        complete = platform;
    }
    m_handle = handle;
    m_entry = entry;
    m_platform = platform;
    return complete ? TLoadResult::Loaded : TLoadResult::MissingExport;
}

void TCapiDriverLibrary::Unload()
{
    if (m_handle == nullptr)
        return;
    dlclose(m_handle);
    m_handle = nullptr;
    m_entry = TCapiEntryPoints();
    m_platform = false;
}

TGetFatal TCapiDriverLibrary::GetFatal() const
{
    // A null result makes ReadFatalMessage return without any text.
    if (m_handle == nullptr || m_platform)
        return nullptr;
    return reinterpret_cast<TGetFatal>(dlsym(m_handle, "Get_Fatal"));
}
