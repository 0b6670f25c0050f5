#include "context_menu.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "com_callback.hpp"
#include "text.hpp"

namespace pelikent::windows {
namespace {

constexpr std::array<std::wstring_view, 18> staying_items = {
    L"back",
    L"forward",
    L"reload",
    L"undo",
    L"redo",
    L"cut",
    L"copy",
    L"paste",
    L"pasteAndMatchStyle",
    L"selectAll",
    L"emoji",
    L"spellCheck",
    L"writingDirection",
    L"copyLink",
    L"copyLinkLocation",
    L"copyImage",
    L"copyImageLink",
    L"copyImageLocation",
};

COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_of(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  item->get_Kind(&kind);
  return kind;
}

ComPtr<ICoreWebView2ContextMenuItem> item_at(ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
  ComPtr<ICoreWebView2ContextMenuItem> item;
  items->GetValueAtIndex(index, item.put());
  return item;
}

bool stays(ICoreWebView2ContextMenuItem* item, bool developer_tools) {
  if (kind_of(item) == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return true;
  EngineString name;
  if (FAILED(item->get_Name(name.put()))) return false;
  return context_menu_item_stays(name.view(), developer_tools);
}

void cut_down(ICoreWebView2ContextMenuItemCollection* items, bool developer_tools) {
  UINT32 count = 0;
  if (FAILED(items->get_Count(&count))) return;
  for (UINT32 i = count; i-- > 0;) {
    ComPtr<ICoreWebView2ContextMenuItem> item = item_at(items, i);
    if (item && !stays(item.get(), developer_tools)) items->RemoveValueAtIndex(i);
  }
  // No separator at either end, nor two together, where items went between.
  if (FAILED(items->get_Count(&count))) return;
  std::vector<bool> separators;
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<ICoreWebView2ContextMenuItem> item = item_at(items, i);
    separators.push_back(item && kind_of(item.get()) == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR);
  }
  std::vector<UINT32> dropped;
  bool after_item = false;
  for (UINT32 i = 0; i < count; ++i) {
    if (!separators[i]) {
      after_item = true;
      continue;
    }
    const bool item_follows = std::find(separators.begin() + i + 1, separators.end(), false) != separators.end();
    const bool next_is_separator = i + 1 < count && separators[i + 1];
    if (!after_item || !item_follows || next_is_separator) dropped.push_back(i);
  }
  for (auto i = dropped.rbegin(); i != dropped.rend(); ++i) items->RemoveValueAtIndex(*i);
}

class ContextMenuComponent final : public WindowComponent {
 public:
  ContextMenuComponent(ICoreWebView2* view, bool developer_tools) {
    view11_ = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_11>(IID_ICoreWebView2_11);
    if (!view11_) return;  // an older runtime: its menu as it is
    view11_->add_ContextMenuRequested(
        PELIKENT_CALLBACK(ICoreWebView2ContextMenuRequestedEventHandler,
                          [developer_tools](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                            ComPtr<ICoreWebView2ContextMenuItemCollection> items;
                            if (SUCCEEDED(args->get_MenuItems(items.put())) && items)
                              cut_down(items.get(), developer_tools);
                            return S_OK;
                          })
            .get(),
        &token_);
  }
  ~ContextMenuComponent() override {
    if (view11_) view11_->remove_ContextMenuRequested(token_);
  }

 private:
  ComPtr<ICoreWebView2_11> view11_;
  EventRegistrationToken token_{};
};

}  // namespace

bool context_menu_item_stays(std::wstring_view name, bool developer_tools) {
  if (name == L"inspectElement") return developer_tools;
  return std::find(staying_items.begin(), staying_items.end(), name) != staying_items.end();
}

platform::Result<std::unique_ptr<WindowComponent>> make_context_menu_component(const ViewContext& context) {
  return std::make_unique<ContextMenuComponent>(context.view, context.developer_tools);
}

}  // namespace pelikent::windows
