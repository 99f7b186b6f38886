import { afterEach, describe, expect, it, vi } from "vitest";
import { invokeHost } from "./bridge";

type HostWindow = Window & { webkit?: unknown };

function hostAnswering(reply: string) {
  const postMessage = vi.fn(async () => reply);
  (window as HostWindow).webkit = { messageHandlers: { tavelune: { postMessage } } };
  return postMessage;
}

type Deliver = (bytes: unknown) => void;
type PageProcessWindow = Window & { tavelunePageProcess?: { takeAnswer(ticket: string, deliver: Deliver): void } };

// The program's code in the page's process, holding these answers' texts under their tickets.
function pageProcessHolding(answers: Record<string, unknown>) {
  const takeAnswer = vi.fn((ticket: string, deliver: Deliver) => {
    const text = answers[ticket];
    delete answers[ticket];
    setTimeout(() => deliver(typeof text === "string" ? new TextEncoder().encode(text).buffer : (text ?? null)), 0);
  });
  (window as PageProcessWindow).tavelunePageProcess = { takeAnswer };
  return takeAnswer;
}

afterEach(() => {
  delete (window as HostWindow).webkit;
  delete (window as PageProcessWindow).tavelunePageProcess;
  vi.unstubAllGlobals();
});

describe("invokeHost", () => {
  it("reads a small answer from the reply itself", async () => {
    hostAnswering(JSON.stringify([{ id: 1, name: "Élève" }]));
    const fetched = vi.fn();
    vi.stubGlobal("fetch", fetched);
    await expect(invokeHost("students.list", { yearId: 1 })).resolves.toEqual([{ id: 1, name: "Élève" }]);
    expect(fetched).not.toHaveBeenCalled();
  });

  it("fetches a large answer by its ticket from the host's own scheme", async () => {
    hostAnswering("\u001fanswer:0123abcd");
    const fetched = vi.fn(async () => new Response(JSON.stringify({ rows: [1, 2, 3] }), { status: 200 }));
    vi.stubGlobal("fetch", fetched);
    await expect(invokeHost("payments.receipts", { yearId: 1 })).resolves.toEqual({ rows: [1, 2, 3] });
    expect(fetched).toHaveBeenCalledWith("/answers/0123abcd", { cache: "no-store" });
  });

  it("takes a large answer whole from the page's process, keys in order and accents intact", async () => {
    hostAnswering("\u001fanswer:0123abcd");
    const text = JSON.stringify({ zèbre: "d’Ampasy « 12 »", amount: 1500, "\u00e9l\u00e8ve": ["Élève 😀"] });
    const takeAnswer = pageProcessHolding({ "0123abcd": text });
    const fetched = vi.fn();
    vi.stubGlobal("fetch", fetched);
    const answer = await invokeHost<Record<string, unknown>>("payments.receipts", { yearId: 1 });
    expect(answer).toEqual(JSON.parse(text));
    expect(Object.keys(answer)).toEqual(["zèbre", "amount", "élève"]);
    expect(takeAnswer).toHaveBeenCalledTimes(1);
    expect(takeAnswer.mock.calls[0][0]).toBe("0123abcd");
    expect(fetched).not.toHaveBeenCalled();
  });

  it.each([
    ["no answer under its ticket", null],
    ["something else than the answer's bytes", "[1]"],
  ])("rejects in French when the page's process gives %s", async (_, given) => {
    hostAnswering("\u001fanswer:gone");
    pageProcessHolding({ gone: given === null ? null : { text: given } });
    const fetched = vi.fn();
    vi.stubGlobal("fetch", fetched);
    await expect(invokeHost("payments.receipts", { yearId: 1 })).rejects.toThrow(
      "La réponse de l’application n’a pas pu être lue. Réessayez.",
    );
    expect(fetched).not.toHaveBeenCalled();
  });

  it("rejects in French when the page's process refuses the call", async () => {
    hostAnswering("\u001fanswer:0123abcd");
    (window as PageProcessWindow).tavelunePageProcess = {
      takeAnswer: () => {
        throw new TypeError("Type error");
      },
    };
    await expect(invokeHost("payments.receipts", { yearId: 1 })).rejects.toThrow(
      "La réponse de l’application n’a pas pu être lue. Réessayez.",
    );
  });

  it.each([
    ["a ticket the host no longer has", async () => new Response("", { status: 404 })],
    ["a fetch that fails", async () => Promise.reject(new TypeError("Load failed"))],
  ])("rejects in French on %s", async (_, answer) => {
    hostAnswering("\u001fanswer:gone");
    vi.stubGlobal("fetch", vi.fn(answer));
    await expect(invokeHost("payments.receipts", { yearId: 1 })).rejects.toThrow(
      "La réponse de l’application n’a pas pu être lue. Réessayez.",
    );
  });
});

describe("packed lists", () => {
  it("unpacks a list whose keys come once into the same objects, keys in order", async () => {
    hostAnswering(JSON.stringify({ $columns: [["amount", "categories", "id"], [1500, 0], [["Écolage"], []], [1, null]] }));
    const rows = await invokeHost<Record<string, unknown>[]>("payments.receipts", { yearId: 1 });
    expect(rows).toEqual([
      { amount: 1500, categories: ["Écolage"], id: 1 },
      { amount: 0, categories: [], id: null },
    ]);
    expect(Object.keys(rows[0])).toEqual(["amount", "categories", "id"]);
  });

  it("puts back the values of shared columns from their indexes, each row with its own copy", async () => {
    hostAnswering(
      JSON.stringify({
        $columns: [["amount", "categories", "class_name"], [1500, 800, 0], [0, 1, 0], [1, 1, 0]],
        $shared: { categories: [["Écolage"], ["Cantine · mai 2025", "Écolage"]], class_name: [null, "6e A"] },
      }),
    );
    const rows = await invokeHost<{ amount: number; categories: string[]; class_name: string | null }[]>("payments.receipts");
    expect(rows).toEqual([
      { amount: 1500, categories: ["Écolage"], class_name: "6e A" },
      { amount: 800, categories: ["Cantine · mai 2025", "Écolage"], class_name: "6e A" },
      { amount: 0, categories: ["Écolage"], class_name: null },
    ]);
    expect(Object.keys(rows[0])).toEqual(["amount", "categories", "class_name"]);
    expect(rows[0].categories).not.toBe(rows[2].categories);
  });

  it.each([
    ["an object with other keys", { $columns: [["a"], [1]], other: 2 }],
    ["an object whose shared values are no lists", { $columns: [["a"], [0]], $shared: { a: 3 } }],
    ["an object with shared values and other keys", { $columns: [["a"], [0]], $shared: { a: [1] }, other: 2 }],
    ["an object whose $columns is no list", { $columns: 3 }],
    ["an object whose columns are no lists", { $columns: [["a"], 1] }],
    ["an object with fewer columns than keys", { $columns: [["a", "b"], [1]] }],
    ["a plain list", [{ a: 1 }]],
  ])("leaves %s as it is", async (_, answer) => {
    hostAnswering(JSON.stringify(answer));
    await expect(invokeHost("x.y")).resolves.toEqual(answer);
  });
});
