import { GraduationCap, LogOut, UserRoundCog } from "lucide-react";
import type { ModuleEntry } from "./moduleCatalog";
import type { SessionUser } from "./screenProps";

export type SidebarProps = {
  modules: ModuleEntry[];
  current: string;
  user: SessionUser;
  onSelect: (id: string) => void;
  onProfile: () => void;
  onLogout: () => void;
};

export function Sidebar({ modules, current, user, onSelect, onProfile, onLogout }: SidebarProps) {
  return (
    <aside className="sidebar">
      <div className="brand">
        <div className="brand-mark small">
          <GraduationCap aria-hidden="true" />
        </div>
        <div>
          <strong>Tavelune</strong>
          <small>Gestion hors ligne</small>
        </div>
      </div>
      <nav>
        {modules.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            title={label}
            className={id === current ? "active" : ""}
            aria-current={id === current ? "page" : undefined}
            onClick={() => onSelect(id)}
          >
            <Icon size={19} aria-hidden="true" />
            <span>{label}</span>
          </button>
        ))}
      </nav>
      <div className="sidebar-footer">
        <button type="button" className="sidebar-profile" title={user.full_name ?? ""} onClick={onProfile}>
          <UserRoundCog size={19} aria-hidden="true" />
          <span>
            <strong>{user.full_name}</strong>
            <small>{(user.role === "directeur" ? "Directeur" : "Secrétaire") + " · Mon profil"}</small>
          </span>
        </button>
        <button type="button" className="sidebar-logout" onClick={onLogout}>
          <LogOut size={19} aria-hidden="true" />
          <span>Déconnexion</span>
        </button>
      </div>
    </aside>
  );
}
