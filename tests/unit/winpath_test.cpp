#include <gtest/gtest.h>

#include "core/base/winpath.h"

using namespace vorlix;

TEST(WinPath, Normalise)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { "C:/Program Files (x86)/Steam", "C:\\Program Files (x86)\\Steam" },
        { "c:\\Games\\\\Steam\\", "c:\\Games\\Steam" },
        { "D:\\", "D:\\" },
        { "D:", "D:" },
        { "D:\\Games\\.\\x\\..\\Steam", "D:\\Games\\Steam" },
        { "C:\\..\\Steam", "C:\\Steam" },
        { "\\\\server\\share\\x\\", "\\\\server\\share\\x" },
        { "relative\\..\\..\\x", "..\\x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(winpath::norm(c.in), c.out) << c.in;
    EXPECT_TRUE(winpath::same("C:/program files/STEAM/", "c:\\Program Files\\Steam"));
    EXPECT_FALSE(winpath::same("C:\\Steam", "D:\\Steam"));
    EXPECT_EQ(winpath::join("C:\\Steam\\", "steamapps"), "C:\\Steam\\steamapps");
    EXPECT_EQ(winpath::join("C:\\lib\\steamapps\\common", ""), "C:\\lib\\steamapps\\common\\");
    EXPECT_EQ(winpath::last_segment("C:\\Games\\GTAV\\\\"), "GTAV");
    EXPECT_EQ(winpath::parent("C:\\Games\\x.exe"), "C:\\Games");
    EXPECT_EQ(winpath::parent("C:\\x.exe"), "C:\\");
}
