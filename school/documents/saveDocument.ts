import { errorText, invokeHost, type HostArgs } from "../../shell/kit/bridge";
import type { ScreenProps } from "../../shell/page/screenProps";

export type DocumentMessages = {
  // Shown in a success toast once the file is written.
  success: string;
  // Put before the failure's text in the error toast, e.g. "Génération du PDF impossible : ".
  failurePrefix?: string;
};

// Runs a document command: the host builds the PDF, asks for a path in its save dialog and writes
// the file, then answers whether it did. The success toast shows only for a written file; a
// cancelled dialog shows nothing; a failure shows its text in an error toast. Resolves to whether
// the file was written.
export async function saveDocument(
  command: string,
  args: HostArgs,
  notify: ScreenProps["notify"],
  messages: DocumentMessages,
): Promise<boolean> {
  let saved: unknown;
  try {
    saved = await invokeHost<boolean>(command, args);
  } catch (error) {
    notify((messages.failurePrefix ?? "") + errorText(error, "Erreur inconnue"), "error");
    return false;
  }
  if (saved !== true) return false;
  notify(messages.success, "success");
  return true;
}
