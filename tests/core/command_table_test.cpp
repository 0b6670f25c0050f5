#include "core/commands/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "backends/fake/fake_app.hpp"
#include "core/commands/printing.hpp"
#include "core/permissions/catalogue.hpp"
#include "scratch_folder.hpp"

namespace pelikent::commands {
namespace {

using fake::FakeApp;
using testing::ScratchFolder;

class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher() {
    app.set_downloads_folder(downloads.path());
    app.set_temp_folder(temp.path());
    print_window_counter = 0;
  }
  // The record is the command's to use up: each call gets its own.
  platform::Reply call(std::string_view name, std::string args) {
    auto reply = dispatch_shell_command(app, name, args);
    EXPECT_TRUE(reply) << name;
    return reply.value_or(platform::Reply{false, "(not handled)"});
  }
  // Nothing reached the desktop, the file system or the windows.
  void expect_nothing_done() {
    EXPECT_TRUE(app.actions().empty()) << "first action: " << app.actions().front();
    EXPECT_EQ(downloads.entry_count(), 0u);
    EXPECT_EQ(temp.entry_count(), 0u);
  }
  ScratchFolder downloads;
  ScratchFolder temp;
  FakeApp app;
};

TEST_F(Dispatcher, OtherNamesAreNotHandled) {
  // The platform's own commands (core:event|emit, notification|notify) are
  // not the shell's.
  for (const std::string name : {"", "Save_download", "save-download", "save_download ", "print", "core:event|emit",
                                 "notification|notify", "open_documents"}) {
    std::string record = R"({"name":"a","data":"QQ=="})";
    EXPECT_FALSE(dispatch_shell_command(app, name, record)) << name;
  }
  expect_nothing_done();
}

TEST_F(Dispatcher, SaveDownloadRepliesWithTheSavedName) {
  const auto first = call("save_download", R"({"name":"belge.pdf","data":"QQ=="})");
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.json, R"("belge.pdf")");
  const auto second = call("save_download", R"({"data":"QQ==","name":"belge.pdf","extra":[1,{"x":null}]})");
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.json, R"("belge (2).pdf")");
  const auto quoted = call("save_download", R"({"name":"\"a\"\\b.txt","data":""})");
#ifdef _WIN32
  // Windows refuses '"' in file names: the failure text carries the name,
  // quoted for JSON all the same.
  EXPECT_FALSE(quoted.ok);
  EXPECT_TRUE(quoted.json.starts_with(R"("dosya yazılamadı: )")) << quoted.json;
  EXPECT_TRUE(quoted.json.ends_with(R"x(\\\"a\"-b.txt)")x")) << quoted.json;
#else
  EXPECT_EQ(quoted.json, R"("\"a\"-b.txt")");
#endif
}

TEST_F(Dispatcher, ArgumentErrorsComeFirstAndDoNothing) {
  struct Case {
    std::string command, args, error;
  };
  const Case cases[] = {
      {"save_download", R"({"name":"a.pdf"})", "invalid args `data` for command `save_download`: missing field"},
      {"save_download", R"({"name":5,"data":"QQ=="})",
       "invalid args `name` for command `save_download`: invalid type: number, expected a string"},
      // `name` is taken before `data`.
      {"save_download", R"({"data":null})", "invalid args `name` for command `save_download`: missing field"},
      {"save_download", "", "invalid args `name` for command `save_download`: missing field"},
      {"open_document", R"({"name":"a.pdf","data":{}})",
       "invalid args `data` for command `open_document`: invalid type: object, expected a string"},
      {"print_html", R"({"html":null})",
       "invalid args `html` for command `print_html`: invalid type: null, expected a string"},
      {"print_html", R"({"html":"x")",
       "invalid args `html` for command `print_html`: expected `,` or `}` at offset 11"},
  };
  for (const auto& c : cases) {
    const auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    // The failure is a JSON string.
    EXPECT_EQ(reply.json, "\"" + c.error + "\"") << c.args;
  }
  expect_nothing_done();
}

TEST_F(Dispatcher, DecodingFailuresAreJsonStrings) {
  const auto save = call("save_download", R"({"name":"a.pdf","data":"data:application/pdf;base64,QQ=="})");
  EXPECT_FALSE(save.ok);
  EXPECT_EQ(save.json, R"("dosya çözülemedi: Invalid symbol 58, offset 4.")");
  const auto open = call("open_document", R"({"name":"a.pdf","data":"QQ"})");
  EXPECT_FALSE(open.ok);
  EXPECT_EQ(open.json, R"("belge çözülemedi: Invalid padding")");
  expect_nothing_done();
}

TEST_F(Dispatcher, OpenDocumentRepliesNull) {
  const auto reply = call("open_document", R"({"name":"Pelikent-belge-1.pdf","data":"QQ==","x":1})");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  EXPECT_EQ(temp.read("pelikent-belgeler/Pelikent-belge-1.pdf"), "A");  // the fake's documents folder
  ASSERT_EQ(app.requests_of("open_with_default").size(), 1u);
}

TEST_F(Dispatcher, PrintHtmlRepliesNullOnceTheWindowExists) {
  const auto reply = call("print_html", R"({"html":"<!doctype html>\n<p>\"x\"</p>"})");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  const auto windows = app.created_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].label, "print-0");
  EXPECT_EQ(windows[0].page_scripts.at(0), R"(window.__PRINT_HTML__ = "<!doctype html>\n<p>\"x\"</p>";)");
  EXPECT_TRUE(app.requests_of("print").empty());
}

TEST_F(Dispatcher, PrintPageIgnoresWhateverRecordComes) {
  EXPECT_EQ(call("print_page", "").json, R"("ana pencere yok")");
  app.add_window("main");
  for (const std::string args : {"", "null", "{}", R"({"html":"x","n":1})", "not json at all"}) {
    const auto reply = call("print_page", args);
    EXPECT_TRUE(reply.ok) << args;
    EXPECT_EQ(reply.json, "null") << args;
  }
  EXPECT_EQ(app.requests_of("print").size(), 5u);
}

// The table and the shell's catalogue (shell/permissions/shell.json) name the
// same commands: nothing the permission data grants is missing here, and no
// command runs that the permission data cannot grant or deny.
TEST(CommandTable, NamesTheCommandsOfTheShellsCatalogue) {
  std::ifstream file(PELIKENT_SHELL_CATALOGUE, std::ios::binary);
  ASSERT_TRUE(file) << PELIKENT_SHELL_CATALOGUE;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto catalogue = permissions::read_catalogue(text);
  ASSERT_TRUE(catalogue) << catalogue.error();
  ASSERT_TRUE(catalogue->own);

  std::multiset<std::string> in_table;
  for (const auto& entry : shell_commands()) {
    in_table.insert(std::string(entry.name));
    EXPECT_NE(entry.run, nullptr) << entry.name;
    EXPECT_EQ(find_shell_command(entry.name), entry.run) << entry.name;
  }
  const std::multiset<std::string> in_catalogue(catalogue->commands.begin(), catalogue->commands.end());
  EXPECT_EQ(in_table, in_catalogue);

  // Every command can be allowed and denied by a permission of its own.
  for (const std::string& command : catalogue->commands) {
    const auto grants = [&](auto member) {
      return std::ranges::any_of(catalogue->permissions, [&](const permissions::Permission& p) {
        return std::ranges::find(p.*member, command) != (p.*member).end();
      });
    };
    EXPECT_TRUE(grants(&permissions::Permission::allow)) << command;
    EXPECT_TRUE(grants(&permissions::Permission::deny)) << command;
  }
}

}  // namespace
}  // namespace pelikent::commands
