// What reaches the bridge address besides the bridge script's own calls,
// posted by hand with the bridge's key and a ticket from the web process,
// as a script that had learnt the key (or steered the bridge script's
// sender) could:
//   - bodies of every kind fetch can send: each is refused with an answer,
//     unread, and the program goes on (the engine's own reading of a body
//     that holds a Blob brought the UI process down);
//   - claims in the address that the bridge script never writes: the web
//     process cancels the request before it is sent.
// The panel's next call works after all of them.
#include <gtest/gtest.h>

#include "backend_run.hpp"
#include "bridge_key.hpp"
#include "codecs/json_string_literal.hpp"

namespace pelikent::testing {
namespace {

struct Post {
  const char* name;
  const char* query;  // after "units="
  const char* body;   // a JavaScript expression; `record` is a 1 KiB record
  const char* answer;
};

constexpr const char* refused_unsent = "failed TypeError: Load failed";
constexpr const char* not_text = R"(400 "bridge calls carry their record as text")";
constexpr const char* unlike_claim = R"(400 "the request body is not as long as its address says")";

const Post posts[] = {
    // The record as text, as the bridge script sends it: answered.
    {"text", "1024", "record", nullptr},
    // Bodies of other kinds.
    {"blob", "1024", "new Blob([record])", not_text},
    {"empty_blob", "0", "new Blob([])", not_text},
    {"blob_typed_as_text", "1024", "new Blob([record], { type: 'text/plain;charset=UTF-8' })", not_text},
    {"blob_in_parts", "1024&whole=4096&call=b-1&part=0", "new Blob([record])", not_text},
    {"file", "1024", "new File([record], 'a.json')", not_text},
    {"form_with_a_blob", "1024", "form", not_text},
    {"bytes", "1024", "new TextEncoder().encode(record)", not_text},
    {"buffer", "1024", "new TextEncoder().encode(record).buffer", not_text},
    {"search_params", "7", "new URLSearchParams('a=b&c=d')", not_text},
    // Text that is not as long as its claim.
    {"text_longer_than_claimed", "4", "record", unlike_claim},
    {"text_shorter_than_claimed", "2000", "record", unlike_claim},
    {"part_longer_than_claimed", "4&whole=4096&call=c-1&part=0", "record", unlike_claim},
    // Claims the bridge script never writes: cancelled in the web process.
    {"units_undefined", "undefined", "record", refused_unsent},
    {"units_empty", "", "record", refused_unsent},
    {"units_signed", "+1024", "record", refused_unsent},
    {"units_negative", "-1", "record", refused_unsent},
    {"units_spaced", "%201024", "record", refused_unsent},
    {"units_trailing_junk", "1024x", "record", refused_unsent},
    {"units_hex", "0x400", "record", refused_unsent},
    {"units_over_a_part", "2097153", "record", refused_unsent},
    {"units_huge", "99999999999999999999", "record", refused_unsent},
    {"whole_undefined", "1024&whole=undefined&call=d-1&part=0", "record", refused_unsent},
    {"whole_without_call", "1024&whole=4096", "record", refused_unsent},
    {"part_undefined", "1024&whole=4096&call=e-1&part=undefined", "record", refused_unsent},
    {"part_longer_than_whole", "1024&whole=1000&call=f-1&part=0", "record", refused_unsent},
    {"whole_over_every_record", "1024&whole=1073741825&call=g-1&part=0", "record", refused_unsent},
};

std::string bodies_page() {
  std::string page = std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  const key = ')js" + gtk::bridge_call_key() +
                     R"js(';
  const headers = { ')js" +
                     std::string(gtk::bridge_key_header) + R"js(': key };
  const ticket = () => '&ticket=' + window.__PELIKENT_BRIDGE_TICKET__(key);
  const post = (query, body) => fetch('pelikent-ipc://app/echo?units=' + query + ticket(), { method: 'POST', body, headers })
      .then(async (response) => response.status + ' ' + await response.text(), (error) => 'failed ' + error);
  const record = '{"a":"' + 'x'.repeat(1016) + '"}';
  const form = new FormData();
  form.append('a', 'b');
  form.append('file', new Blob([record]), 'f.json');
  const results = {};
)js";
  for (const Post& post : posts)
    page += std::string("  results.") + post.name + " = await post('" + post.query + "', " + post.body + ");\n";
  page += R"js(
  results.next_call = await settle(call('echo', { still: 'here' }));
  await report(results);
})();
</script>)js";
  return page;
}

TEST(BridgeBodies, BodiesOfOtherKindsAndClaimsOfNoBridgeScriptAreRefusedAndTheProgramGoesOn) {
  BackendRun backend;
  backend.add_page("/page.html", bodies_page());
  backend.application.largest_record = std::size_t{1} << 30;
  backend.manifest.start_windows.push_back(BackendRun::window("main", "page.html"));

  const auto status = backend.run(60);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out);
  ASSERT_EQ(backend.reports.size(), 1u);

  std::string expected = "{";
  const std::string record = R"({"a":")" + std::string(1016, 'x') + R"("})";
  for (const Post& post : posts) {
    const std::string answer = post.answer != nullptr ? post.answer : "200 " + record;
    expected += std::string("\"") + post.name + "\":" + codecs::json_string_literal(answer) + ",";
  }
  expected += R"("next_call":{"value":{"still":"here"}}})";
  EXPECT_EQ(backend.reports[0], expected);
  // Only the text reached a command, and the panel's own call.
  EXPECT_EQ(command_names(backend.calls), (std::vector<std::string>{"echo", "echo", "report"}));
}

}  // namespace
}  // namespace pelikent::testing
