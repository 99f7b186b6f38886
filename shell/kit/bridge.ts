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

// A large answer comes as a one-time ticket. The program's code in the page's process asks the
// host for its text, which comes whole in one message; without that code, the text is fetched from
// the host's own scheme, which carries it in small pieces.
const ticketPrefix = "\u001fanswer:";
const unreadable = "La réponse de l’application n’a pas pu être lue. Réessayez.";

type AnswerTaker = { takeAnswer(ticket: string, deliver: (bytes: unknown) => void): void };
type PageProcessWindow = Window & { tavelunePageProcess?: AnswerTaker };

const decoder = new TextDecoder();

// By its tag, whichever realm made it.
const isArrayBuffer = (value: unknown): value is ArrayBuffer => Object.prototype.toString.call(value) === "[object ArrayBuffer]";

function takenInPageProcess(taker: AnswerTaker, ticket: string): Promise<string> {
  return new Promise((resolve, reject) => {
    try {
      taker.takeAnswer(ticket, (bytes) => {
        if (isArrayBuffer(bytes)) resolve(decoder.decode(bytes));
        else reject(new Error(unreadable));
      });
    } catch {
      reject(new Error(unreadable));
    }
  });
}

async function collect(ticket: string): Promise<string> {
  const taker = (window as PageProcessWindow).tavelunePageProcess;
  if (taker) return takenInPageProcess(taker, ticket);
  try {
    const response = await fetch(`/answers/${ticket}`, { cache: "no-store" });
    if (response.ok) return await response.text();
  } catch {
    // falls through to the French message below
  }
  throw new Error(unreadable);
}

// A long list of objects with the same keys comes packed, its keys written once and its values
// column by column: {"$columns": [[key…], [the first key's values…], [the second key's…]…]}. It is
// unpacked into the same objects, keys in the same order. It may also carry, under "$shared", the
// distinct values of columns whose values repeat ({"class_name": [v0, v1…]}): such a column's
// value in a row is the index of its value there. A shared list or object is copied into each
// row, so that no two rows hold the same one.
const packedColumnsKey = "$columns";
const sharedValuesKey = "$shared";

type SharedValues = Record<string, unknown[]>;

function isSharedValues(value: unknown): value is SharedValues {
  return typeof value === "object" && value !== null && !Array.isArray(value) && Object.values(value).every(Array.isArray);
}

function ownCopy(value: unknown): unknown {
  if (typeof value !== "object" || value === null) return value;
  if (Array.isArray(value)) return value.map(ownCopy);
  const copy: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) copy[key] = ownCopy(item);
  return copy;
}

// Also for a packed list inside an answer (a screen's figures that carry one long list).
export function unpacked(answer: unknown): unknown {
  if (answer === null || typeof answer !== "object" || Array.isArray(answer)) return answer;
  const record = answer as Record<string, unknown>;
  const packed = record[packedColumnsKey];
  const shared = record[sharedValuesKey];
  const withShared = shared !== undefined;
  if (!Array.isArray(packed) || !packed.every(Array.isArray) || Object.keys(record).length !== (withShared ? 2 : 1)) return answer;
  if (withShared && !isSharedValues(shared)) return answer;
  const [keys, ...columns] = packed as [string[], ...unknown[][]];
  if (keys === undefined || columns.length !== keys.length) return answer;
  const count = columns.length > 0 ? columns[0].length : 0;
  const rows: Record<string, unknown>[] = new Array(count);
  for (let r = 0; r < count; r++) rows[r] = {};
  // Column by column, so that each loop writes one key: the engine then finds the key's place in
  // the row once per column, where a row written key by key looks every key up again.
  for (let k = 0; k < keys.length; k++) {
    const key = keys[k];
    const column = columns[k];
    const list = withShared ? shared[key] : undefined;
    if (list === undefined) for (let r = 0; r < count; r++) rows[r][key] = column[r];
    // A list of plain values (texts, numbers) is read as it is; only lists and objects are copied.
    else if (list.some((value) => typeof value === "object" && value !== null))
      for (let r = 0; r < count; r++) rows[r][key] = ownCopy(list[column[r] as number]);
    else for (let r = 0; r < count; r++) rows[r][key] = list[column[r] as number];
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
