// Run in the top document after the renderer of some of its frames ended:
// the backend calls it with the frames the engine names, as [name, address]
// pairs, and loads the page again unless it answers 1 (every frame found).
// The engine's name is the frame's window.name, which the frame may have
// set itself (and which the top document cannot read across origins), and
// its address may have moved on from the element's src: a frame is the
// element of both its name and address, else of its name, else of its
// address. One element answers for one failed frame: two frames of one
// address are two frames.
(function (failed) {
  const elements = [...document.querySelectorAll("iframe, frame")];
  const taken = new Set();
  const free = (test) => elements.find((element) => !taken.has(element) && test(element));
  for (const [name, source] of failed) {
    const frame =
      (name && free((element) => element.name === name && element.src === source)) ||
      (name && free((element) => element.name === name)) ||
      free((element) => element.src === source);
    if (!frame) continue;
    taken.add(frame);
    frame.src = source;
  }
  return taken.size === failed.length ? 1 : 0;
})
