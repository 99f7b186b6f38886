import { describe, expect, it } from "vitest";
import { compressImageWith, estimatedBytes, type ImageCodec } from "./compressImage";
import { jpegHeader, pngHeader, webpExtendedHeader } from "./imageHeaderTestSupport";

type Surface = { width: number; height: number };
type Call = { width: number; height: number; quality: number };

// A stand-in for the canvas: encodings are data URLs whose Base64 part is `size(width, height, q)`
// characters long, so the test decides which encoding fits.
// The file it reads is a PNG header of the picture's size unless the test gives other bytes.
function fakeCodec(
  width: number,
  height: number,
  size: (call: Call) => number,
  failures: { read?: boolean; decode?: boolean } = {},
  header: ArrayBuffer = pngHeader(width, height),
) {
  const calls: Call[] = [];
  const drawn: Surface[] = [];
  const decoded: number[] = [];
  const codec: ImageCodec<string, Surface> = {
    read: async () => {
      if (failures.read) throw new Error("lecture");
      return header;
    },
    decode: async (bytes) => {
      decoded.push(bytes.byteLength);
      if (failures.decode) throw new Error("décodage");
      return { picture: "image", width, height };
    },
    draw: (_picture, w, h) => {
      drawn.push({ width: w, height: h });
      return { width: w, height: h };
    },
    encodeJpeg: (surface, quality) => {
      const call = { ...surface, quality };
      calls.push(call);
      return "data:image/jpeg;base64," + "A".repeat(size(call));
    },
  };
  return { codec, calls, drawn, decoded };
}

const picture = (type = "image/png", bytes = 1000) => new File([new Uint8Array(bytes)], "photo", { type });
const qualities = [0.76, 0.68, 0.58, 0.48, 0.4, 0.34];
const base64For = (bytes: number) => Math.floor(bytes / 0.75);

describe("compressImage", () => {
  it("estimates the size from the Base64 text after the comma, rounded up", () => {
    expect(estimatedBytes("data:image/jpeg;base64,AAAA")).toBe(3);
    expect(estimatedBytes("data:image/jpeg;base64,AAAAA")).toBe(4);
  });

  it("returns an empty text without a file", async () => {
    const { codec, calls } = fakeCodec(10, 10, () => 1);
    expect(await compressImageWith(codec, null)).toBe("");
    expect(await compressImageWith(codec, undefined)).toBe("");
    expect(calls).toHaveLength(0);
  });

  it.each([
    ["a file that is not an image", picture("application/pdf"), {}, false, "Sélectionnez un fichier image."],
    ["a file over 8 MiB", picture("image/jpeg", 8 * 1024 * 1024 + 1), {}, false, "L’image ne doit pas dépasser 8 Mo."],
    ["a file over a custom limit", picture("image/jpeg", 3 * 1024 * 1024), { maxBytes: 2.6 * 1024 * 1024 }, false, "L’image ne doit pas dépasser 3 Mo."],
  ])("refuses %s", async (_what, file, options, _unused, message) => {
    const { codec } = fakeCodec(10, 10, () => 1);
    await expect(compressImageWith(codec, file, options)).rejects.toThrow(message);
  });

  it("accepts a file of exactly 8 MiB", async () => {
    const { codec } = fakeCodec(10, 10, () => 4);
    await expect(compressImageWith(codec, picture("image/jpeg", 8 * 1024 * 1024))).resolves.toMatch(/^data:image\/jpeg;base64,/);
  });

  it("reports a file that cannot be read, or a picture that cannot be decoded", async () => {
    await expect(compressImageWith(fakeCodec(1, 1, () => 1, { read: true }).codec, picture())).rejects.toThrow(
      "L’image n’a pas pu être lue.",
    );
    await expect(compressImageWith(fakeCodec(1, 1, () => 1, { decode: true }).codec, picture())).rejects.toThrow(
      "Le format de l’image n’est pas reconnu.",
    );
  });

  it.each([
    ["PNG", pngHeader(20000, 20000), "image/png"],
    ["JPEG", jpegHeader(20000, 20000), "image/jpeg"],
    ["WebP", webpExtendedHeader(20000, 20000), "image/webp"],
  ])("refuses a %s of 20,000 × 20,000 pixels from its header, before decoding it", async (_format, header, type) => {
    const { codec, decoded } = fakeCodec(20000, 20000, () => 1, {}, header);
    await expect(compressImageWith(codec, picture(type, 48 * 1024))).rejects.toThrow(
      "L’image est trop grande (20.000 × 20.000 pixels) : choisissez une image de 50 millions de pixels au plus.",
    );
    expect(decoded).toEqual([]);
  });

  it("accepts a picture of 50 million pixels and refuses one pixel more", async () => {
    const atLimit = fakeCodec(10000, 5000, () => 4);
    await expect(compressImageWith(atLimit.codec, picture())).resolves.toMatch(/^data:image\/jpeg;base64,/);
    const over = fakeCodec(10000, 5000, () => 4, {}, pngHeader(10001, 5000));
    await expect(compressImageWith(over.codec, picture())).rejects.toThrow("L’image est trop grande");
    expect(over.decoded).toEqual([]);
  });

  it("refuses without decoding a file whose header is no PNG, JPEG or WebP", async () => {
    const { codec, decoded } = fakeCodec(10, 10, () => 1, {}, new TextEncoder().encode("GIF89a" + " ".repeat(40)).buffer);
    await expect(compressImageWith(codec, picture("image/gif"))).rejects.toThrow("Le format de l’image n’est pas reconnu.");
    expect(decoded).toEqual([]);
  });

  it("never enlarges a small picture and returns the first quality that fits", async () => {
    const { codec, calls } = fakeCodec(100, 100, ({ quality }) => base64For(quality > 0.5 ? 12000 : 9000));
    const result = await compressImageWith(codec, picture());
    expect(calls.map((c) => [c.width, c.height, c.quality])).toEqual([
      [100, 100, 0.76],
      [100, 100, 0.68],
      [100, 100, 0.58],
      [100, 100, 0.48],
    ]);
    expect(estimatedBytes(result)).toBeLessThanOrEqual(10 * 1024);
  });

  it("keeps a small picture's 0.34 encoding when nothing fits", async () => {
    const { codec, calls } = fakeCodec(100, 100, ({ quality }) => 20000 + Math.round(quality * 100));
    const result = await compressImageWith(codec, picture());
    expect(calls.map((c) => c.quality)).toEqual(qualities);
    expect(result.length - result.indexOf(",") - 1).toBe(20034);
  });

  it("starts a 4000 × 3000 photo at 480 × 360 and shrinks both sides by 0.82 per round", async () => {
    const { codec, drawn } = fakeCodec(4000, 3000, ({ width }) => base64For(width > 300 ? 20000 : 10 * 1024));
    await compressImageWith(codec, picture("image/jpeg"));
    expect(drawn).toEqual([
      { width: 480, height: 360 },
      { width: 394, height: 295 },
      { width: 323, height: 242 },
      { width: 265, height: 198 },
    ]);
  });

  it("tries seven sizes of six qualities at most, ending with the 0.34 encoding at 146 pixels", async () => {
    const { codec, calls, drawn } = fakeCodec(3000, 4000, () => 50000);
    const result = await compressImageWith(codec, picture("image/webp"));
    expect(drawn.map((s) => s.height)).toEqual([480, 394, 323, 265, 217, 178, 146]);
    expect(calls).toHaveLength(42);
    expect(calls.slice(0, 6).map((c) => c.quality)).toEqual(qualities);
    expect(calls[41]).toEqual({ width: 109, height: 146, quality: 0.34 });
    expect(result.length).toBe("data:image/jpeg;base64,".length + 50000);
  });

  it("keeps at least one pixel on a very thin picture", async () => {
    const { codec, drawn } = fakeCodec(10000, 2, () => 50000);
    await compressImageWith(codec, picture());
    expect(drawn[0]).toEqual({ width: 480, height: 1 });
    expect(drawn.every((s) => s.height === 1)).toBe(true);
  });
});
