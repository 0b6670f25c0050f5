// The judgement the bridge asks for before it reads a call's record: the
// access check with each command's record limit, and the answer to a record
// over its limit.
#include <gtest/gtest.h>

#include "backends/fake/fake_app.hpp"
#include "core/command_handler.hpp"
#include "core/commands/record_limits.hpp"

namespace pelikent {
namespace {

const std::string panel = std::string("https://") + PELIKENT_PANEL_HOST;
const std::string not_saved = "İndirme tamamlanamadı\nDosya kaydedilemedi; yeniden deneyin.";

TEST(CallAdmission, AllowedCallsGetTheirCommandsLimitOthersTheAccessRefusal) {
  const platform::CallAdmitter admit = make_call_admitter();
  const platform::Caller main_panel{"main", "main", panel, false};
  struct Case {
    std::string command;
    std::size_t limit;
  };
  const Case allowed[] = {
      {"save_download", commands::file_command_record_limit},
      {"open_document", commands::file_command_record_limit},
      {"print_html", commands::command_record_limit},
      {"notification|notify", commands::command_record_limit},
  };
  for (const auto& c : allowed) {
    const auto admission = admit(main_panel, c.command);
    ASSERT_TRUE(admission) << c.command << ": " << admission.error();
    EXPECT_EQ(admission->largest_record, c.limit) << c.command;
  }
  // A frame of another origin inside the panel page, and a print window.
  const platform::Caller frame{"main", "main", "https://reklam.example", false};
  const platform::Caller print{"print-0", "print-0", "pelikent://app", true};
  for (const auto& caller : {frame, print}) {
    const auto refused = admit(caller, "save_download");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Command save_download not allowed by ACL");
  }
}

TEST(CallAdmission, TheFileLimitHoldsAFileOfThreeHundredMebibytesInBase64) {
  const std::size_t base64_of_largest = (commands::largest_file + 2) / 3 * 4;
  EXPECT_GE(commands::file_command_record_limit, base64_of_largest + 4096);
  EXPECT_LT(commands::file_command_record_limit, base64_of_largest + (std::size_t{2} << 20));
}

TEST(OversizedCall, FileCommandsTellTheUserAndSayHowLargeAFileMayBe) {
  struct Case {
    std::string command;
    std::string text;
    std::string notification;
  };
  const Case cases[] = {
      {"save_download", "\"dosya çok büyük: en fazla 300 MiB kaydedilebilir\"", not_saved},
      // Trying again cannot help with a document: the user reads why.
      {"open_document", "\"belge çok büyük: en fazla 300 MiB açılabilir\"",
       "Belge açılamadı\nBelge çok büyük: en fazla 300 MiB açılabilir."},
  };
  const platform::OversizedCallHandler answer = make_oversized_call_handler();
  for (const auto& c : cases) {
    fake::FakeApp app;
    const platform::Reply reply =
        answer(app, platform::Caller{"main", "main", panel, false}, c.command, commands::file_command_record_limit);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, c.text);
    EXPECT_EQ(app.arguments_of("notify"), std::vector<std::string>{c.notification}) << c.command;
    EXPECT_TRUE(app.arguments_of("show_in_folder").empty());
  }
}

TEST(OversizedCall, OtherCommandsFailPlainlyAndTellNoOne) {
  fake::FakeApp app;
  const platform::Reply reply =
      make_oversized_call_handler()(app, platform::Caller{"main", "main", panel, false}, "print_html", 16 << 20);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, "\"the argument record of print_html is larger than 16777216 bytes\"");
  EXPECT_TRUE(app.arguments_of("notify").empty());
}

}  // namespace
}  // namespace pelikent
