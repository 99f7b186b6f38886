import { describe, expect, it } from "vitest";
import { preserveScroll } from "./preserveScroll";

describe("preserveScroll", () => {
  it("puts the offset back at once and again on the scheduled frame, and answers the action's result", async () => {
    const area = document.createElement("div");
    area.scrollTop = 420;
    let frame: (() => void) | undefined;
    const result = await preserveScroll(
      area,
      async () => {
        area.scrollTop = 0; // the reload shrank the content
        return "fait";
      },
      (callback) => (frame = callback),
    );
    expect(result).toBe("fait");
    expect(area.scrollTop).toBe(420);
    area.scrollTop = 15; // the layout moved it again before the frame
    frame?.();
    expect(area.scrollTop).toBe(420);
  });

  it("lets a failure through and leaves the scroll alone; works without a container", async () => {
    const area = document.createElement("div");
    area.scrollTop = 300;
    let scheduled = false;
    await expect(
      preserveScroll(
        area,
        async () => {
          area.scrollTop = 10;
          throw new Error("Enregistrement impossible.");
        },
        () => (scheduled = true),
      ),
    ).rejects.toThrow("Enregistrement impossible.");
    expect(area.scrollTop).toBe(10);
    expect(scheduled).toBe(false);
    await expect(preserveScroll(null, async () => 7)).resolves.toBe(7);
  });
});
