// For page tests: holds the fake host's answers to one command until the test lets them go, so a
// screen's busy state can be seen.
type Bridge = { postMessage: (message: string) => Promise<unknown> };

export function holdCommand(name: string): () => void {
  const bridge = (window as unknown as { webkit: { messageHandlers: { tavelune: Bridge } } }).webkit.messageHandlers
    .tavelune;
  const original = bridge.postMessage;
  let release: () => void = () => {};
  const gate = new Promise<void>((resolve) => (release = resolve));
  bridge.postMessage = async (message: string) => {
    if ((JSON.parse(message) as { name: string }).name === name) await gate;
    return original(message);
  };
  return () => release();
}
