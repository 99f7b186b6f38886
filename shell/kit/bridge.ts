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
  return (typeof answer === "string" && answer.length > 0 ? JSON.parse(answer) : null) as T;
}

export function errorText(error: unknown, fallback = "Une erreur inattendue est survenue."): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === "string") return error || fallback;
  return fallback;
}
