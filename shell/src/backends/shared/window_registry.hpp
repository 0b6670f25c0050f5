// The windows of an App by label, as every backend keeps them: the windows
// themselves for the UI thread, and their labels again for has_window from
// any thread. A window definition's checks live here too, so that each
// backend refuses the same definitions with the same texts.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace pelikent::shared {

// Whether a window can be made of `definition` next to the `existing` ones:
// a label of its own and a positive inner size.
template <class Exists>
platform::Result<> check_window_definition(const platform::WindowDefinition& definition, Exists existing) {
  if (existing(definition.label))
    return platform::failure("a window labelled \"" + definition.label + "\" exists already");
  if (definition.label.empty()) return platform::failure("a window needs a label");
  if (definition.inner_size.width <= 0 || definition.inner_size.height <= 0)
    return platform::failure("window \"" + definition.label + "\" needs a positive inner size");
  return {};
}

// The failure of a request for a label no window has.
inline std::string no_window(std::string_view label) { return "no window labelled \"" + std::string(label) + "\""; }

template <class Window>
class WindowRegistry {
 public:
  // Any thread: whether a window has the label (one on its way counts).
  bool has(std::string_view label) const {
    std::lock_guard lock(labels_mutex_);
    return labels_.contains(label);
  }

  // UI thread from here on.
  platform::Result<> check(const platform::WindowDefinition& definition) const {
    return check_window_definition(definition, [this](std::string_view label) { return windows_.contains(label); });
  }
  Window* find(std::string_view label) const {
    const auto found = windows_.find(label);
    return found != windows_.end() ? found->second.get() : nullptr;
  }
  template <class Test>
  Window* find_if(Test test) const {
    for (const auto& [label, window] : windows_)
      if (test(*window)) return window.get();
    return nullptr;
  }
  template <class Action>
  void for_each(Action action) const {
    for (const auto& [label, window] : windows_) action(*window);
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
  }
  // Known to has() before its window exists (its first events may already
  // ask); forgotten again by drop() when the window is not made.
  void announce(const std::string& label) {
    std::lock_guard lock(labels_mutex_);
    labels_.insert(label);
  }
  void drop(std::string_view label) {
    std::lock_guard lock(labels_mutex_);
    if (const auto found = labels_.find(label); found != labels_.end()) labels_.erase(found);
  }
  void add(const std::string& label, std::unique_ptr<Window> window) {
    windows_.emplace(label, std::move(window));
    announce(label);
  }
  // The window of `label` out of the registry (the caller's to delete), its
  // label free again.
  std::unique_ptr<Window> take(std::string_view label) {
    drop(label);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return nullptr;
    std::unique_ptr<Window> window = std::move(found->second);
    windows_.erase(found);
    return window;
  }
  void clear() {
    windows_.clear();
    std::lock_guard lock(labels_mutex_);
    labels_.clear();
  }

 private:
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;
};

}  // namespace pelikent::shared
