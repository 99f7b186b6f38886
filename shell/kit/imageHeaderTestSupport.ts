// The first bytes of picture files of a given size, as their formats lay them out: enough for a
// reader of headers, nothing a decoder could draw.

function bytesOf(...parts: (number[] | string)[]): ArrayBuffer {
  const all: number[] = [];
  for (const part of parts) all.push(...(typeof part === "string" ? [...part].map((c) => c.charCodeAt(0)) : part));
  return new Uint8Array(all).buffer;
}

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const be16 = (n: number) => [(n >>> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, (n >>> 8) & 255];
const le24 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255];
const le32 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255, (n >>> 24) & 255];

export function pngHeader(width: number, height: number): ArrayBuffer {
  return bytesOf([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], be32(13), "IHDR", be32(width), be32(height), [8, 6, 0, 0, 0]);
}

// A JPEG with an application segment (as cameras write their details) before its frame header.
export function jpegHeader(width: number, height: number, frameMarker = 0xc0): ArrayBuffer {
  const app1 = [0xff, 0xe1, ...be16(2 + 6), ..."Exif\0\0".split("").map((c) => c.charCodeAt(0))];
  const tables = [0xff, 0xc4, ...be16(2 + 3), 0, 0, 0];
  return bytesOf([0xff, 0xd8], app1, tables, [0xff, frameMarker], be16(17), [8], be16(height), be16(width), [3]);
}

export function webpLossyHeader(width: number, height: number): ArrayBuffer {
  return bytesOf("RIFF", le32(100), "WEBP", "VP8 ", le32(80), [0x10, 0x02, 0x00], [0x9d, 0x01, 0x2a], le16(width), le16(height));
}

export function webpLosslessHeader(width: number, height: number): ArrayBuffer {
  const bits = ((width - 1) & 0x3fff) | (((height - 1) & 0x3fff) << 14);
  return bytesOf("RIFF", le32(100), "WEBP", "VP8L", le32(80), [0x2f], le32(bits >>> 0));
}

export function webpExtendedHeader(width: number, height: number): ArrayBuffer {
  return bytesOf("RIFF", le32(100), "WEBP", "VP8X", le32(10), [0, 0, 0, 0], le24(width - 1), le24(height - 1));
}
