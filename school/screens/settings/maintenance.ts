// The page's side of backup, restore and reset: the dialogs, the copy and the restart are the host's.
import { invokeHost, isDesktopHost } from "../../../shell/kit";

function requireDesktop(operation: string) {
  if (!isDesktopHost()) throw new Error(operation + " n’est disponible que dans l’application de bureau installée.");
}

// True when the backup was written, false when the save dialog was cancelled.
export async function backupToFile(): Promise<boolean> {
  requireDesktop("La sauvegarde");
  return (await invokeHost<boolean>("backup_database")) === true;
}

// False when the open dialog was cancelled; otherwise the program restarts and no answer comes.
export async function restoreFromFile(): Promise<boolean> {
  requireDesktop("La restauration");
  return (await invokeHost<boolean | null>("restore_database")) !== false;
}

// Does not come back on success: the program restarts.
export async function resetAllData(): Promise<void> {
  requireDesktop("La réinitialisation complète");
  await invokeHost("reset_application_data");
}
