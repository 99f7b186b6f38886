// The page's only way to the host: named commands with JSON arguments.

type MessageHandler = { postMessage(message: string): Promise<unknown> };
type HostWindow = Window & { webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> } };

const handlerName = "tavelune";
let firstRequestMarked = false;

function handler(): MessageHandler | undefined {
  return (window as HostWindow).webkit?.messageHandlers?.[handlerName];
}

export function isDesktopHost(): boolean {
  return handler() !== undefined;
}

// A large answer comes as a one-time ticket; its text is fetched from the host's own scheme, which
// carries megabytes far faster than the reply itself.
const ticketPrefix = "\u001fanswer:";

async function collect(ticket: string): Promise<string> {
  try {
    const response = await fetch(`/answers/${ticket}`, { cache: "no-store" });
    if (response.ok) return await response.text();
  } catch {
    // falls through to the French message below
  }
  throw new Error("La réponse de l’application n’a pas pu être lue. Réessayez.");
}

// A long list of objects with the same keys comes packed, its keys written once:
// {"$rows": [[key…], [value…]…]}. It is unpacked into the same objects, keys in the same order.
const packedRowsKey = "$rows";

function unpacked(answer: unknown): unknown {
  if (answer === null || typeof answer !== "object" || Array.isArray(answer)) return answer;
  const packed = (answer as Record<string, unknown>)[packedRowsKey];
  if (!Array.isArray(packed) || Object.keys(answer).length !== 1) return answer;
  const keys = packed[0] as string[];
  const rows: Record<string, unknown>[] = new Array(packed.length - 1);
  for (let r = 1; r < packed.length; r++) {
    const values = packed[r] as unknown[];
    const row: Record<string, unknown> = {};
    for (let k = 0; k < keys.length; k++) row[keys[k]] = values[k];
    rows[r - 1] = row;
  }
  return rows;
}

export type HostArgs = Record<string, unknown>;

// Resolves with the command's answer; rejects with an Error whose message is the host's French text.
export async function invokeHost<T = unknown>(name: string, args: HostArgs = {}): Promise<T> {
  const target = handler();
  if (!target) throw new Error("Cette fonction n’est disponible que dans l’application de bureau.");
  if (!firstRequestMarked) {
    firstRequestMarked = true;
    performance.mark("tavelune:first-request");
  }
  let answer: unknown;
  try {
    answer = await target.postMessage(JSON.stringify({ name, args }));
  } catch (error) {
    throw new Error(errorText(error));
  }
  if (typeof answer === "string" && answer.startsWith(ticketPrefix)) answer = await collect(answer.slice(ticketPrefix.length));
  return unpacked(typeof answer === "string" && answer.length > 0 ? JSON.parse(answer) : null) as T;
}

export function errorText(error: unknown, fallback = "Une erreur inattendue est survenue."): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === "string") return error || fallback;
  return fallback;
}
