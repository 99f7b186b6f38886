import { describe, expect, it } from "vitest";
import { imagePixelSize } from "./imageHeader";
import { jpegHeader, pngHeader, webpExtendedHeader, webpLosslessHeader, webpLossyHeader } from "./imageHeaderTestSupport";

describe("imagePixelSize", () => {
  it.each([
    ["a PNG", pngHeader(20000, 20000), 20000, 20000],
    ["a PNG of one pixel", pngHeader(1, 1), 1, 1],
    ["a baseline JPEG after its camera details", jpegHeader(4032, 3024), 4032, 3024],
    ["a progressive JPEG", jpegHeader(20000, 20000, 0xc2), 20000, 20000],
    ["a lossy WebP", webpLossyHeader(16383, 9000), 16383, 9000],
    ["a lossless WebP", webpLosslessHeader(16384, 16384), 16384, 16384],
    ["an extended WebP", webpExtendedHeader(20000, 20000), 20000, 20000],
  ])("reads %s", (_what, bytes, width, height) => {
    expect(imagePixelSize(bytes)).toEqual({ width, height });
  });

  it.each([
    ["no bytes", new ArrayBuffer(0)],
    ["zeros", new ArrayBuffer(64)],
    ["a PNG cut inside its header", pngHeader(100, 100).slice(0, 20)],
    ["a PNG of no width", pngHeader(0, 100)],
    ["a JPEG cut before its frame", jpegHeader(100, 100).slice(0, 20)],
    ["a JPEG of no height", jpegHeader(100, 0)],
    ["a WebP cut short", webpLossyHeader(100, 100).slice(0, 24)],
    ["a RIFF file that is not WebP", new TextEncoder().encode("RIFF\0\0\0\0WAVEfmt " + " ".repeat(40)).buffer],
    ["a GIF", new TextEncoder().encode("GIF89a" + " ".repeat(40)).buffer],
  ])("knows no size for %s", (_what, bytes) => {
    expect(imagePixelSize(bytes as ArrayBuffer)).toBeNull();
  });
});
