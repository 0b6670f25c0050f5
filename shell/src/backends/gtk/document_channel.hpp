// What the UI process and the web process extension (web_process/) agree on
// about the documents that call the bridge. Plain constants: both sides
// include it.
//
// The engine tells the UI process neither the frame nor the document that a
// bridge request comes from, so the extension writes both into each bridge
// request that it lets through: the frame's id and the document's number in
// that frame (rising with each new document). It tells the
// view with the message `gone_message` ("(tt)": frame, document) when a
// frame's document goes; its calls in parts are dropped then, with what they
// hold (shared/parted_bodies.hpp).
#pragma once

namespace pelikent::gtk::document_channel {

inline constexpr const char* frame_parameter = "frame";
inline constexpr const char* document_parameter = "document";
inline constexpr const char* gone_message = "pelikent-document-gone";

}  // namespace pelikent::gtk::document_channel
