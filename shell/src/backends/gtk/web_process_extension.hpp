// Loading the web process extension (web_process/) into every web process
// of a context, with its initialization data: the address of the
// navigation judge and the token that the judge knows the shell's own web
// processes by, and what it guards the bridge address with (the bridge's
// scheme, the bridge script's key, the largest record a call may bring), as
// the GVariant "(sssst)".
//
// Where it is found: in ../lib/pelikent beside the running executable (the
// installed program, bin/pelikent; the folder is the build setting
// PELIKENT_WEB_PROCESS_DIR), else in the build folder the program was built
// in (a program run from there, the tests). Neither holding it is a start-up
// failure: without it no navigation could be decided before it is sent.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

platform::Result<std::filesystem::path> web_process_extension_folder();

struct WebProcessSetting {
  std::string judge_address;
  std::string judge_token;
  std::string bridge_scheme;
  std::string bridge_key;
  std::size_t largest_record = 0;
};

// `folder` and `setting` are kept for every web process started later.
void load_web_process_extension(WebKitWebContext* context, const std::filesystem::path& folder,
                                WebProcessSetting setting);

}  // namespace pelikent::gtk
