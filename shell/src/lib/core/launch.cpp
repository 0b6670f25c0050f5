#include "core/launch.hpp"

#include <string>

#include "core/user_texts.hpp"

namespace pelikent {

int run_application(platform::Platform& platform, const platform::Manifest& manifest, platform::Application application,
                    const FatalReporter& fatal) {
  auto status = platform.run(manifest, std::move(application));
  if (!status) {
    fatal(std::string(user_texts::start_failed) + status.error());
    return 1;
  }
  return *status;
}

}  // namespace pelikent
