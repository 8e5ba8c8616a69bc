/*
 * Checks os::FakeServices. By default it uses Windows-style file names and path joins, which can
 * be switched to POSIX ones. It also keeps a registry that maps paths to entry tables and counts
 * the loads, binds and releases made against it.
 */
#include <gtest/gtest.h>

#include "os/fake.h"

namespace {

void First() {}
void Second() {}

TEST(FakeServices, LooksLikeWindowsByDefault) {
  os::FakeServices fake;
  EXPECT_EQ(fake.LibraryFileName("wnaspi32"), "wnaspi32.dll");
  EXPECT_EQ(fake.JoinPath("C:\\WINDOWS\\SYSTEM", "wnaspi32.dll"),
            "C:\\WINDOWS\\SYSTEM\\wnaspi32.dll");
  // No second backslash is added after a root that already ends in one.
  EXPECT_EQ(fake.JoinPath("C:\\", "x.dll"), "C:\\x.dll");
  fake.windowsFileNames = false;
  fake.separator = '/';
  EXPECT_EQ(fake.LibraryFileName("wnaspi32"), "libwnaspi32.so");
  EXPECT_EQ(fake.JoinPath("/opt", "libwnaspi32.so"), "/opt/libwnaspi32.so");
}

TEST(FakeServices, MapsPathsToEntryTablesAndCountsLoadsAndReleases) {
  os::FakeServices fake;
  fake.Register("C:\\a.dll", {{"First", &First}, {"Second", &Second}});

  EXPECT_EQ(fake.LoadLibrary("C:\\b.dll"), nullptr);
  os::LibraryHandle one = fake.LoadLibrary("C:\\a.dll");
  os::LibraryHandle two = fake.LoadLibrary("C:\\a.dll");
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one, two);
  // The failed load of b.dll does not count in loads(), but it is still listed among the requested
  // paths.
  EXPECT_EQ(fake.loads(), 2u);
  EXPECT_EQ(fake.requestedPaths(),
            (std::vector<std::string>{"C:\\b.dll", "C:\\a.dll", "C:\\a.dll"}));

  EXPECT_EQ(fake.BindEntryPoint(one, "Second"), &Second);
  EXPECT_EQ(fake.BindEntryPoint(one, "Third"), nullptr);

  fake.ReleaseLibrary(one);
  EXPECT_FALSE(fake.IsLoaded(one));
  EXPECT_TRUE(fake.IsLoaded(two));
  EXPECT_EQ(fake.BindEntryPoint(one, "First"), nullptr);  // released handles bind nothing
  // Releasing a handle a second time counts in releases() and also as a stray release, while the
  // other handle stays loaded.
  fake.ReleaseLibrary(one);
  EXPECT_EQ(fake.releases(), 2u);
  EXPECT_EQ(fake.strayReleases(), 1u);
  EXPECT_EQ(fake.LoadedCount(), 1u);
}

}  // namespace
