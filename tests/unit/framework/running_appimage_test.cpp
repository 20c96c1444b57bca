#include "framework/shared/running_appimage.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace quib::fw {
namespace {

namespace fs = std::filesystem;

// A process file system of a few processes, written as files and links, beside a mounted image's
// directory and two image files. This process is 100, started by 50 (a shell, started by 1).
class RunningAppImage : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quib-appimage-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        proc = root / "proc";
        appdir = root / "mount Quib";
        image = root / "Quib.AppImage";
        other = root / "Other.AppImage";
        fs::create_directories(appdir);
        std::ofstream(image) << "image";
        std::ofstream(other) << "other";
        fs::create_directories(proc);
        fs::create_directory_symlink("100", proc / "self");
        process(1, 0, "/sbin/init");
        process(50, 1, "/bin/sh");
        process(100, 50, appdir / "usr/bin/quib-desktop");
        mount_table("fuse.Quib.AppImage");
    }
    void TearDown() override { fs::remove_all(root); }

    void process(long pid, long parent, const fs::path& exe, bool serves_fuse = false) {
        const auto dir = proc / std::to_string(pid);
        fs::create_directories(dir / "fd");
        std::ofstream(dir / "stat") << pid << " (a (name)) S " << parent << " 1 1 0 -1\n";
        fs::create_symlink(exe, dir / "exe");
        fs::create_symlink("/dev/null", dir / "fd" / "0");
        if (serves_fuse)
            fs::create_symlink("/dev/fuse", dir / "fd" / "5");
    }
    void mount_table(const std::string& appdir_type) {
        std::string point = appdir.string();
        point.replace(point.find(' '), 1, "\\040");
        std::ofstream(proc / "100" / "mountinfo")
            << "22 1 259:1 / / rw,relatime shared:1 - ext4 /dev/root rw\n"
            << "36 22 0:45 / " << point << " ro,nosuid,nodev,relatime shared:9 - " << appdir_type
            << " Quib.AppImage ro,user_id=0,group_id=0\n";
    }
    std::optional<fs::path> found(const fs::path& named_image) {
        return running_appimage(named_image.string(), appdir.string(), proc);
    }

    fs::path root, proc, appdir, image, other;
};

TEST_F(RunningAppImage, TheImageServingThisProgramsMountIsBelieved) {
    // The runtime forked its server and then became this program.
    process(101, 100, image, true);
    EXPECT_EQ(found(image), image);
}

TEST_F(RunningAppImage, AServerStartedBesideThisProgramCounts) {
    // The runtime became a shell that started this program; its server is this program's sibling.
    process(60, 50, image, true);
    EXPECT_EQ(found(image), image);
}

TEST_F(RunningAppImage, VariablesThatProcDoesNotBackAreNotBelieved) {
    process(101, 100, image, true);
    // An AppImage'd terminal (40, with its own server 41) started the shell: its variables name its
    // image, which is not this program's nearest server.
    process(40, 1, "/tmp/.mount_Other/AppRun");
    process(41, 40, other, true);
    fs::remove(proc / "50" / "stat");
    std::ofstream(proc / "50" / "stat") << "50 (sh) S 40 1 1 0 -1\n";
    EXPECT_EQ(found(other), std::nullopt) << "another image's file";
    EXPECT_EQ(running_appimage(image.string(), "", proc), std::nullopt) << "no APPDIR";
    EXPECT_EQ(running_appimage("", appdir.string(), proc), std::nullopt) << "no APPIMAGE";
    EXPECT_EQ(running_appimage("Quib.AppImage", appdir.string(), proc), std::nullopt) << "a relative path";
    EXPECT_EQ(running_appimage(image.string(), root.string(), proc), std::nullopt)
        << "APPDIR is not the mount point";
    fs::create_symlink(image, root / "link.AppImage");
    EXPECT_EQ(found(root / "link.AppImage"), std::nullopt) << "a link to the image";
    EXPECT_EQ(found(root / "missing.AppImage"), std::nullopt) << "no such file";
}

TEST_F(RunningAppImage, TheProgramMustRunFromTheMountedImage) {
    process(101, 100, image, true);
    // This program's executable lies elsewhere: the variables came from a parent.
    fs::remove(proc / "100" / "exe");
    fs::create_symlink("/usr/bin/quib-desktop", proc / "100" / "exe");
    EXPECT_EQ(found(image), std::nullopt);
}

TEST_F(RunningAppImage, APlainDirectoryIsNoMountedImage) {
    process(101, 100, image, true);
    mount_table("ext4");
    EXPECT_EQ(found(image), std::nullopt);
    fs::remove(proc / "100" / "mountinfo");
    EXPECT_EQ(found(image), std::nullopt);
}

TEST_F(RunningAppImage, WithoutAFileSystemServerNothingIsBelieved) {
    process(101, 100, image);
    EXPECT_EQ(found(image), std::nullopt);
}

} // namespace
} // namespace quib::fw
