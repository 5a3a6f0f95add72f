/*
 * Tests how TCapi20 and TCapiDriverLibrary load a CAPI driver library: a missing file, a library
 * without the CAPI exports, the default name, the platform library and the simulated driver.
 * TLineRecorder captures the application lines, which are compared exactly, so the order of the
 * loading steps is part of the test. A failed open must leave nothing loaded and the getters
 * returning their fallback values.
 */
#include "CapiTestSupport.h"
#include "PlatformCapiAdapter.h"

#include <QRegularExpression>

namespace {

TEST(DriverBinding, MissingLibraryFailsWithTheLoaderLines)
{
    TCapi20 capi;
    TLineRecorder lines;
    lines.Attach(capi);
    const QString name = QStringLiteral("/nonexistent/capi2032.so");
    // Spaces around the name are trimmed, as the logged name shows.
    EXPECT_FALSE(capi.OpenDevice(QStringLiteral("  ") + name + QStringLiteral(" ")));
    const QStringList app = lines.AppLines();
    ASSERT_EQ(app.size(), 5) << app.join(u'|').toStdString();
    EXPECT_EQ(app[0], QStringLiteral("OpenDevice (") + name + QStringLiteral(")"));
    EXPECT_EQ(app[1], QStringLiteral("LoadCAPI(") + name + QStringLiteral(")"));
    // The pattern checks the shape first, eight uppercase hex digits, and the exact code is
    // compared on the next line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^LoadCAPI: loadLibrary failed: 0x[0-9A-F]{8}$"))
                    .match(app[2]).hasMatch())
        << app[2].toStdString();
    EXPECT_EQ(app[2], QStringLiteral("LoadCAPI: loadLibrary failed: 0x00000002")); // ENOENT
    EXPECT_EQ(app[3], QStringLiteral("Loading CAPI failed"));
    EXPECT_EQ(app[4], QStringLiteral("OpenDevice failed"));
    EXPECT_FALSE(capi.DeviceOpened());
    EXPECT_FALSE(capi.CapiLoaded());
    // With no library loaded, the manufacturer is a fixed text and the version is empty.
    EXPECT_EQ(capi.GetManufacturer(), QStringLiteral("no CAPI available"));
    EXPECT_EQ(capi.GetVersion(), QString());
    EXPECT_EQ(capi.ControllerCount(), 0);
}

TEST(DriverBinding, LibraryWithoutCapiExportsIsUnloadedAgain)
{
    TCapi20 capi;
    TLineRecorder lines;
    lines.Attach(capi);
    // libz loads as a shared library but lacks the CAPI functions, so it is unloaded
    // ("UnloadCAPI") before "Loading CAPI failed" is logged.
    EXPECT_FALSE(capi.OpenDevice(QStringLiteral("libz.so.1")));
    EXPECT_EQ(lines.AppLines(), QStringList({QStringLiteral("OpenDevice (libz.so.1)"),
                                             QStringLiteral("LoadCAPI(libz.so.1)"),
                                             QStringLiteral("LoadCAPI: not all function imported"),
                                             QStringLiteral("UnloadCAPI"), QStringLiteral("Loading CAPI failed"),
                                             QStringLiteral("OpenDevice failed")}));
    EXPECT_FALSE(capi.CapiLoaded());
}

TEST(DriverBinding, PlatformLibraryBindsAllTenFunctions)
{
    TCapiDriverLibrary library;
    uint32_t error = 0;
    // Load reports an error code through its reference argument. The code is printed only if
    // loading fails.
    ASSERT_EQ(library.Load(QStringLiteral("capi2032.dll"), error), TCapiDriverLibrary::TLoadResult::Loaded)
        << "error " << error;
    EXPECT_TRUE(library.IsPlatformLibrary());
    EXPECT_TRUE(library.Entry().Complete());
    // The platform library provides no GetFatal, unlike the simulated driver below.
    EXPECT_EQ(library.GetFatal(), nullptr);
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    // Unloading clears the bound entry points, so CAPI_REGISTER is null again.
    EXPECT_EQ(library.Entry().CAPI_REGISTER, nullptr);
}

TEST(DriverBinding, DefaultNameOpensThePlatformLibraryWhichHasNoCapiHere)
{
    TCapi20 capi;
    TLineRecorder lines;
    lines.Attach(capi);
    // A blank name falls back to capi2032.dll. It loads, but no CAPI is installed, so
    // initialization fails and OpenDevice closes and unloads before reporting failure.
    EXPECT_FALSE(capi.OpenDevice(QStringLiteral("   ")));
    EXPECT_EQ(lines.AppLines(), QStringList({QStringLiteral("OpenDevice (capi2032.dll)"),
                                             QStringLiteral("LoadCAPI(capi2032.dll)"), QStringLiteral("Installed"),
                                             QStringLiteral("No valid CAPI installed"),
                                             QStringLiteral("CapiInitialize failed"), QStringLiteral("CloseDevice"),
                                             QStringLiteral("UnloadCAPI"), QStringLiteral("OpenDevice failed")}));
    EXPECT_FALSE(capi.DeviceOpened());
    EXPECT_FALSE(capi.CapiLoaded());
}

TEST(DriverBinding, SimulatedDriverBindsWithGetFatal)
{
    TCapiDriverLibrary library;
    uint32_t error = 0;
    ASSERT_EQ(library.Load(kSimLibrary, error), TCapiDriverLibrary::TLoadResult::Loaded);
    EXPECT_FALSE(library.IsPlatformLibrary());
    EXPECT_TRUE(library.Entry().Complete());
    EXPECT_NE(library.GetFatal(), nullptr);
}

TEST(DriverBinding, CloseDeviceWhenNotOpenDoesNothing)
{
    TCapi20 capi;
    TLineRecorder lines;
    lines.Attach(capi);
    capi.CloseDevice();
    EXPECT_TRUE(lines.AppLines().isEmpty());
    // Without a loaded library, these calls return 1. Of them, only CapiInitialize writes a line.
    EXPECT_EQ(capi.Release(), 1);
    EXPECT_EQ(capi.CancelListen(), 1);
    EXPECT_EQ(capi.CapiInitialize(), 1);
    EXPECT_TRUE(lines.HasAppLine(QStringLiteral("No CAPI loaded: Initialize failed")));
}

} // namespace

TEST(DriverBinding, SimNamesTheSimulatedControllerAndOtherNamesStayAsGiven)
{
    // No controller is built beside the test program, so "sim" is the installed one.
    EXPECT_TRUE(TCapiDriverLibrary::FileName(QStringLiteral("sim")).endsWith(QLatin1String("/vessik/libvessik-sim.so")));
    // Any name other than the bare "sim" is passed through unchanged, even one that ends in "sim".
    EXPECT_EQ(TCapiDriverLibrary::FileName(QStringLiteral("./sim")), QStringLiteral("./sim"));
    EXPECT_EQ(TCapiDriverLibrary::FileName(QStringLiteral("libsim.so")), QStringLiteral("libsim.so"));
}
