// Whether the UI thread is inside one of the engine's event handlers or
// completions now. WebView2 does not support a nested message loop or
// modal UI there (its threading model, "Reentrancy"): what may run one
// (ShellExecuteExW, revealing a file in Explorer) waits until the handler
// has returned.
#pragma once

namespace pelikent::windows {

inline thread_local int engine_event_depth = 0;

inline bool inside_engine_event() { return engine_event_depth > 0; }

// Held for the time the engine's call into the program lasts.
class EngineEventScope {
 public:
  EngineEventScope() { ++engine_event_depth; }
  ~EngineEventScope() { --engine_event_depth; }
  EngineEventScope(const EngineEventScope&) = delete;
  EngineEventScope& operator=(const EngineEventScope&) = delete;
};

}  // namespace pelikent::windows
