#include "core/launch.hpp"

namespace pelikent {

int run_application(platform::Platform& platform, const platform::Manifest& manifest,
                    platform::Application application, const FatalReporter& fatal) {
  auto status = platform.run(manifest, std::move(application));
  if (!status) {
    fatal("Pelikent başlatılamadı: " + status.error());
    return 1;
  }
  return *status;
}

}  // namespace pelikent
