// The pictures of a print's pages staged until the print is complete, the "png:PATH"
// destination, the destinations a printer set-up gives the ports, and the variables a
// printer command finds.
#include <unistd.h>

#include <cerrno>

#include "dos_fixture.h"

namespace {

using dostest::DosTest;
using dostest::ScopedEnv;

class PageFilesTest : public DosTest {
 protected:
  // Writes pages of the given texts; true when all went in.
  static bool writePages(dos::PageFiles& files,
                         std::initializer_list<std::string> pages) {
    for (const std::string& page : pages) {
      if (!files.beginPage()) return false;
      if (files.write(page.data(), page.size()) != page.size()) return false;
      if (!files.endPage()) return false;
    }
    return true;
  }
};

TEST_F(PageFilesTest, PagesArePutInPlaceTogetherOnlyAtCommit) {
  writeFile("preview-1.png", "old 1");
  writeFile("preview-2.png", "old 2");
  writeFile("preview-3.png", "old 3");
  writeFile("preview-4.png", "old 4");
  {
    dos::PageFiles files(path("preview.png"));  // a ".png" ending is left out
    ASSERT_TRUE(writePages(files, {"new 1", "new 2"}));
    EXPECT_EQ(files.pages(), 2);
    EXPECT_EQ(readFile("preview-1.png"), "old 1") << "nothing in place before commit";
    ASSERT_TRUE(files.commit()) << files.lastError();
  }
  EXPECT_EQ(readFile("preview-1.png"), "new 1");
  EXPECT_EQ(readFile("preview-2.png"), "new 2");
  // The pictures an earlier, longer print left after the last page are gone, and no
  // temporary file is left.
  EXPECT_EQ(listing(), "preview-1.png preview-2.png");
}

TEST_F(PageFilesTest, APrintThatIsNotCommittedLeavesTheEarlierPictures) {
  writeFile("p-1.png", "old 1");
  {
    dos::PageFiles files(path("p"));
    ASSERT_TRUE(writePages(files, {"new 1", "new 2"}));
  }  // destroyed without commit
  EXPECT_EQ(listing(), "p-1.png");
  EXPECT_EQ(readFile("p-1.png"), "old 1");
  {
    dos::PageFiles files(path("p"));
    ASSERT_TRUE(writePages(files, {"new 1"}));
    files.discard();
  }
  EXPECT_EQ(readFile("p-1.png"), "old 1");
}

TEST_F(PageFilesTest, AFailedWriteFailsTheCommitAndChangesNothing) {
  writeFile("p-1.png", "old 1");
  writeFile("p-2.png", "old 2");
  dos::testing::failWrites("p-2.png", 3, ENOSPC);
  dos::PageFiles files(path("p"));
  EXPECT_FALSE(writePages(files, {"new 1", "new 2"}));
  EXPECT_EQ(files.lastError(), ENOSPC);
  EXPECT_EQ(files.pagePath(2), path("p-2.png"));
  EXPECT_FALSE(files.commit());
  EXPECT_EQ(readFile("p-1.png"), "old 1");
  EXPECT_EQ(readFile("p-2.png"), "old 2");
  EXPECT_EQ(listing(), "p-1.png p-2.png");
}

TEST_F(PageFilesTest, APictureThatIsALinkIsReplacedItself) {
  writeFile("elsewhere.png", "keep me");
  ASSERT_EQ(symlink(path("elsewhere.png").c_str(), path("p-1.png").c_str()), 0);
  dos::PageFiles files(path("p"));
  ASSERT_TRUE(writePages(files, {"new 1"}));
  ASSERT_TRUE(files.commit());
  EXPECT_EQ(readFile("elsewhere.png"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(path("p-1.png")));
  EXPECT_EQ(readFile("p-1.png"), "new 1");
}

TEST_F(PageFilesTest, AFolderThatIsNotThereFailsTheFirstPage) {
  dos::PageFiles files(path("missing/p"));
  EXPECT_FALSE(files.beginPage());
  EXPECT_EQ(files.lastError(), ENOENT);
  EXPECT_FALSE(files.commit());
}

TEST_F(DosTest, APngDestinationOpensNothingItself) {
  const dos::Destination d = dos::parseDestination("png:shots/run");
  EXPECT_TRUE(d.pdf);
  EXPECT_TRUE(d.png);
  EXPECT_FALSE(d.command);
  EXPECT_EQ(d.target, "shots/run");
  dos::File port = dos::File::openDestination("png:" + path("run"));
  EXPECT_FALSE(port.isOpen());
  EXPECT_TRUE(port.png());
  EXPECT_TRUE(port.pdf());
  EXPECT_EQ(port.lastError(), 0);
  EXPECT_EQ(listing(), "") << "no file made";
  dos::File blank = dos::File::openDestination("png:  ");
  EXPECT_FALSE(blank.png());
  EXPECT_EQ(blank.lastError(), EINVAL);
  for (const char* text : {"pdf:x.pdf", "|lp", "/dev/lp0", "pngx"})
    EXPECT_FALSE(dos::parseDestination(text).png) << text;
}

TEST_F(DosTest, ConfiguredDestinationsComeAfterTheVariables) {
  ScopedEnv one("GLIMMER_LPT1", nullptr);
  ScopedEnv three("GLIMMER_LPT3", "|cat");
  dos::setConfiguredDestination(1, "pdf:set-up.pdf");
  dos::setConfiguredDestination(3, "pdf:not-this.pdf");
  EXPECT_EQ(dos::printerDestination(1), "pdf:set-up.pdf");
  EXPECT_EQ(dos::printerDestination(3), "|cat");
  dos::setConfiguredDestination(1, "");
  dos::setConfiguredDestination(3, "");
  dos::setConfiguredDestination(4, "ignored");
  EXPECT_EQ(dos::printerDestination(1), "|lp -s -o raw");
}

TEST_F(DosTest, APrinterCommandFindsTheVariablesGivenIt) {
  ScopedEnv old("GLIMMER_TEST_VARIABLE", "from the environment");
  auto seen = [&] {
    dos::File port = dos::File::openDestination(
        "|printf '%s|%s' \"$GLIMMER_MEDIA\" \"$GLIMMER_TEST_VARIABLE\" > seen.txt");
    EXPECT_TRUE(port.close());
    return readFile("seen.txt");
  };
  dos::setCommandVariable("GLIMMER_MEDIA", "iso_a4_210x297mm");
  EXPECT_EQ(seen(), "iso_a4_210x297mm|from the environment");
  dos::setCommandVariable("GLIMMER_TEST_VARIABLE", "given");
  dos::setCommandVariable("GLIMMER_MEDIA", "na_letter_8.5x11in");
  EXPECT_EQ(seen(), "na_letter_8.5x11in|given") << "a value given twice: the last";
  dos::setCommandVariable("GLIMMER_MEDIA", "");
  dos::setCommandVariable("GLIMMER_TEST_VARIABLE", "");
  EXPECT_EQ(seen(), "|from the environment");
}

}  // namespace
