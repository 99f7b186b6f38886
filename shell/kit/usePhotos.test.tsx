import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LazyPhoto, usePhotos } from "./usePhotos";

type HostWindow = Window & { webkit?: unknown };

// A host whose answers the test gives one by one, in the order it chooses.
function answeredByHand() {
  const calls: { args: { ids: number[] }; answer: (rows: unknown) => void }[] = [];
  const postMessage = (message: string) =>
    new Promise<string>((resolve) => {
      const { args } = JSON.parse(message) as { args: { ids: number[] } };
      calls.push({ args, answer: (rows) => resolve(JSON.stringify(rows)) });
    });
  (window as HostWindow).webkit = { messageHandlers: { tavelune: { postMessage } } };
  return calls;
}

function Frame({ saves }: { saves: number }) {
  const photos = usePhotos("demo.photos", saves);
  return <LazyPhoto photos={photos} id={7} hasPhoto alt="photo" className="frame" placeholder={<span>sans photo</span>} />;
}

const shown = () => document.querySelector(".frame img")?.getAttribute("src") ?? "placeholder";
const oldPhoto = "data:image/jpeg;base64,old";
const newPhoto = "data:image/jpeg;base64,new";
const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

describe("usePhotos", () => {
  let calls: ReturnType<typeof answeredByHand>;
  beforeEach(() => (calls = answeredByHand()));
  afterEach(() => delete (window as HostWindow).webkit);

  // The photo read before a save answers after it: what it carries is the old picture, and the
  // frame keeps to the answer asked after the save.
  it.each([
    ["after the new one", ["new", "old"]],
    ["before the new one", ["old", "new"]],
  ])("drops an answer asked before a save that comes %s", async (_, order) => {
    const { rerender } = render(<Frame saves={0} />);
    await settle();
    expect(calls).toHaveLength(1);
    rerender(<Frame saves={1} />);
    await settle();
    expect(calls).toHaveLength(2);
    expect(calls.map((call) => call.args.ids)).toEqual([[7], [7]]);

    const [before, after] = calls;
    for (const which of order) {
      const photo = which === "old" ? oldPhoto : newPhoto;
      await act(async () => (which === "old" ? before : after).answer([{ id: 7, photo_data: photo }]));
      await settle();
      // Never the old picture: the placeholder until the new answer, then the new picture.
      expect(shown()).toBe(which === "new" || order[0] === "new" ? newPhoto : "placeholder");
    }
    expect(shown()).toBe(newPhoto);
  });

  it("keeps the photo it read while no save comes", async () => {
    render(<Frame saves={0} />);
    await settle();
    await act(async () => calls[0].answer([{ id: 7, photo_data: "data:image/jpeg;base64,only" }]));
    await settle();
    expect(shown()).toBe("data:image/jpeg;base64,only");
    expect(calls).toHaveLength(1);
  });
});
