#include "platform/AtomicFile.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/TempHome.hpp"

namespace fs = std::filesystem;
namespace platform = quillfen::platform;
namespace qtest = quillfen::testing;

namespace {
// Uses lstat so that a symbolic link would show its own mode rather than its target's; the mask
// drops the file type and keeps the permission and special bits.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}
} // namespace

TEST(AtomicFile, CreatesPrivateFileAndFolders) {
    qtest::TempHome home;
    fs::path target = home.root() / "a/b/c.json";
    // No mode is passed, so this also pins the default of 0600.
    platform::writeFileAtomically(target, "{}");
    EXPECT_EQ(qtest::readFile(target), "{}");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(modeOf(home.root() / "a/b"), 0700u);
}

TEST(AtomicFile, ReplacesContentsAndLeavesNoTemporaryFiles) {
    qtest::TempHome home;
    fs::path target = home.root() / "f";
    // The old text is longer than the new one, so writing over it in place without truncating
    // would leave a tail behind.
    qtest::writeFile(target, "old contents that are longer");
    const auto entries = [&] {
        int count = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator(home.root())) {
            ++count;
        }
        return count;
    };
    // Counted after f exists, so the replacement must leave the number unchanged; a forgotten
    // temporary file would add one.
    const int before = entries(); // the home's own folders and f
    platform::writeFileAtomically(target, "new", 0644);
    EXPECT_EQ(qtest::readFile(target), "new");
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(entries(), before);
}

// Contents in pieces are written whole and in order, past the most one writev takes and
// with empty pieces between.
TEST(AtomicFile, PiecesAreWrittenInOrder) {
    qtest::TempHome home;
    fs::path target = home.root() / "pieces";
    std::vector<std::string> texts;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // Every third piece is empty. The 3333 others still exceed the 1024 vectors Linux takes in
        // one call, so several calls are needed even if empty pieces are dropped.
        texts.push_back(i % 3 == 0 ? std::string() : std::to_string(i) + ",");
        expected += texts.back();
    }
    // The views are made only once texts has stopped growing, since a reallocation would move the
    // strings they point into.
    std::vector<std::string_view> pieces(texts.begin(), texts.end());
    platform::writeFileAtomically(target, pieces, 0644);
    EXPECT_EQ(qtest::readFile(target), expected);
    EXPECT_EQ(modeOf(target), 0644u);
    // An empty list of pieces must still replace the file, leaving it empty rather than untouched.
    platform::writeFileAtomically(target, std::vector<std::string_view>{}, 0644);
    EXPECT_EQ(qtest::readFile(target), "");
}

TEST(AtomicFile, ReplacesASymbolicLinkRatherThanWritingThroughIt) {
    qtest::TempHome home;
    fs::path outside = home.root() / "outside";
    qtest::writeFile(outside, "keep");
    fs::path target = home.root() / "link";
    fs::create_symlink(outside, target);
    platform::writeFileAtomically(target, "mine");
    EXPECT_EQ(qtest::readFile(outside), "keep");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(qtest::readFile(target), "mine");
}

TEST(AtomicFile, FailureNamesOperationAndPath) {
    qtest::TempHome home;
    fs::path blocker = home.root() / "file";
    qtest::writeFile(blocker, "x");
    try {
        platform::writeFileAtomically(blocker / "child.json", "{}");
        FAIL() << "expected a SystemError";
    } catch (const platform::SystemError& e) {
        EXPECT_EQ(e.operation(), "mkdir");
        // The error names the existing file that stands where a folder is needed, not the child
        // that was to be written.
        EXPECT_EQ(e.path(), blocker.string());
        EXPECT_EQ(e.error(), ENOTDIR);
    }
}

namespace {
// A writev that takes what the script says, call by call, and records what it was asked
// to write; past the script it fails with ENOSPC, so a loop that never ends shows as a
// failure rather than a hang.
struct ScriptedWritev {
    // Static because call is passed as a plain function pointer and has no object to keep its
    // state in.
    static inline std::vector<ssize_t> script;
    static inline std::vector<std::string> asked;

    static ssize_t call(int, const iovec* vectors, int count) {
        std::string wanted;
        for (int i = 0; i < count; ++i) {
            wanted.append(static_cast<const char*>(vectors[i].iov_base), vectors[i].iov_len);
        }
        // Recorded before the script is consulted, so the size is the number of this call, and a
        // call past the script's end shows up in the comparison too.
        asked.push_back(wanted);
        if (asked.size() > script.size()) {
            errno = ENOSPC;
            return -1;
        }
        return script[asked.size() - 1];
    }
};
} // namespace

// A write that takes nothing while bytes are left is an error, whether it comes first
// or after a short write; what was taken before it is not asked for again.
TEST(AtomicFile, AWriteThatTakesNothingFails) {
    struct Case {
        std::vector<ssize_t> script;
        std::vector<std::string> asked;
    };
    const std::vector<std::string_view> pieces{"abc", "", "de"};
    // In the last case 3 of "abcde" are taken, leaving "de", then 1, leaving "e", then 0, which
    // must end the loop with an error.
    for (const Case& c : {
             Case{{0}, {"abcde"}},
             Case{{2, 0}, {"abcde", "cde"}},
             Case{{3, 1, 0}, {"abcde", "de", "e"}},
         }) {
        ScriptedWritev::script = c.script;
        ScriptedWritev::asked.clear();
        // Cleared so that the EIO checked below can only come from this call.
        errno = 0;
        EXPECT_FALSE(platform::detail::writePieces(-1, pieces, &ScriptedWritev::call));
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(ScriptedWritev::asked, c.asked);
    }
}

// What killed writes left behind goes at the next write into the folder; nothing else does.
TEST(AtomicFile, AWriteSweepsLeftoversOfWritesWhoseWriterIsGoneOrThatAreOld) {
    qtest::TempHome home;
    const fs::path folder = home.root() / "shell";
    fs::create_directories(folder);
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    // Reaping the child matters: until then it stays a zombie whose process id still exists, and
    // its files might not count as left by a writer that is gone.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string self = std::to_string(::getpid());

    enum class Kind { file, oldFile, link, folder };
    struct Case {
        std::string name;
        Kind kind;
        bool swept;
    };
    // Swept names have the form ".name.tmp-pid-number". The number may reach 4294967295, the
    // largest 32-bit value, but not one more. Names that miss the form are mostly made old and
    // given the dead writer's id, so only their shape can spare them.
    const std::vector<Case> cases{
        {".quillfen.zsh.tmp-" + dead + "-123", Kind::file, true},
        {".a.b.tmp-" + dead + "-4294967295", Kind::file, true},
        {".quillfen.zsh.tmp-" + self + "-1", Kind::file, false}, // a write of this process under way
        {".quillfen.zsh.tmp-" + self + "-2", Kind::oldFile, true},
        {".quillfen.zsh.tmp-1-3", Kind::file, false}, // its writer runs
        {".quillfen.zsh.tmp-1-4", Kind::oldFile, true},
        {"quillfen.zsh.tmp-" + dead + "-5", Kind::oldFile, false},
        {"..tmp-" + dead + "-6", Kind::oldFile, false},
        {".quillfen.zsh.tmp-" + dead + "-", Kind::oldFile, false},
        {".quillfen.zsh.tmp-" + dead + "-7x", Kind::oldFile, false},
        {".quillfen.zsh.tmp-" + dead, Kind::oldFile, false},
        {".quillfen.zsh.tmp-0-8", Kind::file, false},
        {".quillfen.zsh.tmp-" + dead + "-4294967296", Kind::oldFile, false},
        {".quillfen.zsh.tmp-" + dead + "-9", Kind::link, false},
        {".quillfen.zsh.tmp-" + dead + "-10", Kind::folder, false},
        {"notes.txt", Kind::oldFile, false},
    };
    const timespec twoDaysAgo{::time(nullptr) - 2 * 24 * 60 * 60, 0};
    const timespec times[2] = {twoDaysAgo, twoDaysAgo};
    for (const auto& c : cases) {
        const fs::path path = folder / c.name;
        switch (c.kind) {
        case Kind::file:
        case Kind::oldFile: qtest::writeFile(path, "partial"); break;
        case Kind::link: fs::create_symlink(home.root() / "elsewhere", path); break;
        case Kind::folder: fs::create_directory(path); break;
        }
        // Only Kind::file keeps a fresh time, so its sweeping must rest on the dead writer alone.
        // The link is dated itself, not followed, as its target doesn't exist.
        if (c.kind != Kind::file) {
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
        }
    }
    // This one write has to do the sweeping; its own target must come through it with the new
    // contents.
    platform::writeFileAtomically(folder / "quillfen.zsh", "new");
    EXPECT_EQ(qtest::readFile(folder / "quillfen.zsh"), "new");
    for (const auto& c : cases) {
        struct stat st {};
        // A failing lstat means the entry is gone. It doesn't follow links, so the dangling one
        // still counts as present.
        EXPECT_EQ(::lstat((folder / c.name).c_str(), &st) != 0, c.swept) << c.name;
    }
}
