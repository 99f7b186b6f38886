import { beforeEach, describe, expect, it, vi } from "vitest";
import { invokeHost } from "../../shell/kit/bridge";
import { saveDocument } from "./saveDocument";

vi.mock("../../shell/kit/bridge", async (original) => ({
  ...(await original<typeof import("../../shell/kit/bridge")>()),
  invokeHost: vi.fn(),
}));
const host = vi.mocked(invokeHost);
const messages = { success: "Liste des élèves générée.", failurePrefix: "Génération du PDF impossible : " };

beforeEach(() => host.mockReset());

describe("saveDocument", () => {
  it("runs the command with its arguments and shows the success toast when the file is written", async () => {
    host.mockResolvedValue(true);
    const notify = vi.fn();
    await expect(saveDocument("documents.studentList", { year: 3, classId: 7 }, notify, messages)).resolves.toBe(true);
    expect(host).toHaveBeenCalledWith("documents.studentList", { year: 3, classId: 7 });
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notify).toHaveBeenCalledWith("Liste des élèves générée.", "success");
  });

  it("shows nothing when the save dialog was cancelled", async () => {
    for (const answer of [false, null]) {
      host.mockResolvedValueOnce(answer);
      const notify = vi.fn();
      await expect(saveDocument("documents.studentList", {}, notify, messages)).resolves.toBe(false);
      expect(notify).not.toHaveBeenCalled();
    }
  });

  it("shows a failure in an error toast, after the screen's words", async () => {
    host.mockRejectedValueOnce(new Error("Aucun élève ne correspond aux filtres choisis."));
    const notify = vi.fn();
    await expect(saveDocument("documents.studentList", {}, notify, messages)).resolves.toBe(false);
    expect(notify).toHaveBeenCalledWith(
      "Génération du PDF impossible : Aucun élève ne correspond aux filtres choisis.",
      "error",
    );

    host.mockRejectedValueOnce(new Error(""));
    const bare = vi.fn();
    await saveDocument("documents.receipt", {}, bare, { success: "Reçu enregistré." });
    expect(bare).toHaveBeenCalledWith("Erreur inconnue", "error");
  });
});
