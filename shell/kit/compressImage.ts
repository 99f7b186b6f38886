// Turns a picture the user picked into a small JPEG data URL before it is stored in a row.
import { formatNumber } from "./format";
import { imagePixelSize } from "./imageHeader";

export type CompressImageOptions = {
  maxBytes?: number; // largest source file accepted
  targetBytes?: number; // size aimed at
  maxDimension?: number; // longest side of the result, in pixels
  quality?: number; // first JPEG quality tried, 0 to 1
  maxPixels?: number; // most pixels a source may have, read from its header before decoding
};

export const compressImageDefaults = {
  maxBytes: 8 * 1024 * 1024,
  targetBytes: 10 * 1024,
  maxDimension: 480,
  quality: 0.76,
  // A 50-megapixel photo takes some 200 MB once decoded; a small file can claim far more.
  maxPixels: 50_000_000,
} as const;

const laterQualities = [0.68, 0.58, 0.48, 0.4, 0.34];
const shrinkFactor = 0.82;
const smallestSide = 150;

// What the compressor needs from the platform: reading and decoding a file, drawing it on a white
// surface of a given size, encoding that surface as JPEG. The web view's canvas provides it;
// tests give their own.
export type ImageCodec<Picture, Surface> = {
  read(file: Blob): Promise<ArrayBuffer>;
  decode(bytes: ArrayBuffer, type: string): Promise<{ picture: Picture; width: number; height: number }>;
  draw(picture: Picture, width: number, height: number): Surface;
  encodeJpeg(surface: Surface, quality: number): string;
  release?(picture: Picture): void;
};

export function estimatedBytes(dataUrl: string): number {
  return Math.ceil((dataUrl.length - dataUrl.indexOf(",") - 1) * 0.75);
}

function scaled(side: number, factor: number): number {
  return Math.max(1, Math.round(side * factor));
}

export async function compressImageWith<Picture, Surface>(
  codec: ImageCodec<Picture, Surface>,
  file: Blob | null | undefined,
  options: CompressImageOptions = {},
): Promise<string> {
  if (!file) return "";
  const maxBytes = options.maxBytes ?? compressImageDefaults.maxBytes;
  const targetBytes = options.targetBytes ?? compressImageDefaults.targetBytes;
  const maxDimension = options.maxDimension ?? compressImageDefaults.maxDimension;
  const quality = options.quality ?? compressImageDefaults.quality;
  const maxPixels = options.maxPixels ?? compressImageDefaults.maxPixels;

  if (!file.type.startsWith("image/")) throw new Error("Sélectionnez un fichier image.");
  if (file.size > maxBytes) {
    throw new Error(`L’image ne doit pas dépasser ${Math.round(maxBytes / (1024 * 1024))} Mo.`);
  }
  let bytes: ArrayBuffer;
  try {
    bytes = await codec.read(file);
  } catch {
    throw new Error("L’image n’a pas pu être lue.");
  }
  const size = imagePixelSize(bytes);
  if (!size) throw new Error("Le format de l’image n’est pas reconnu.");
  if (size.width * size.height > maxPixels) {
    throw new Error(
      `L’image est trop grande (${formatNumber(size.width)} × ${formatNumber(size.height)} pixels) : ` +
        `choisissez une image de ${formatNumber(maxPixels / 1_000_000)} millions de pixels au plus.`,
    );
  }
  let decoded: Awaited<ReturnType<typeof codec.decode>>;
  try {
    decoded = await codec.decode(bytes, file.type);
  } catch {
    throw new Error("Le format de l’image n’est pas reconnu.");
  }

  try {
    const { picture } = decoded;
    const scale = Math.min(1, maxDimension / Math.max(decoded.width, decoded.height));
    let width = scaled(decoded.width, scale);
    let height = scaled(decoded.height, scale);
    const qualities = [quality, ...laterQualities];
    for (;;) {
      const surface = codec.draw(picture, width, height);
      let last = "";
      for (const q of qualities) {
        last = codec.encodeJpeg(surface, q);
        if (estimatedBytes(last) <= targetBytes) return last;
      }
      if (Math.max(width, height) <= smallestSide) return last;
      width = scaled(width, shrinkFactor);
      height = scaled(height, shrinkFactor);
    }
  } finally {
    codec.release?.(decoded.picture);
  }
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("decode"));
    image.src = url;
  });
}

// The web view's own decoder and JPEG encoder, through an image element and a canvas.
export const canvasCodec: ImageCodec<{ image: HTMLImageElement; url: string }, HTMLCanvasElement> = {
  read: (file) => file.arrayBuffer(),
  async decode(bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    try {
      const image = await loadImage(url);
      return { picture: { image, url }, width: image.naturalWidth, height: image.naturalHeight };
    } catch (error) {
      URL.revokeObjectURL(url);
      throw error;
    }
  },
  draw({ image }, width, height) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { alpha: false });
    if (!context) throw new Error("Le format de l’image n’est pas reconnu.");
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, width, height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "high";
    context.drawImage(image, 0, 0, width, height);
    return canvas;
  },
  encodeJpeg: (canvas, quality) => canvas.toDataURL("image/jpeg", quality),
  release: ({ url }) => URL.revokeObjectURL(url),
};

export function compressImage(file: Blob | null | undefined, options: CompressImageOptions = {}): Promise<string> {
  return compressImageWith(canvasCodec, file, options);
}
