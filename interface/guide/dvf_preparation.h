// The Annecy example's data, made from the public land-value register (DVF, geolocated
// edition), which this program cannot ship: a teacher who has the published file for the
// department or the commune turns it into the example's file. Only sales ("Vente") of exactly
// one dwelling (one "Appartement" or "Maison" row in the mutation, no other premises) in Annecy
// (commune code 74010) in 2024 are kept, with their "Dépendance" rows counted; the date is cut
// to the month and the position rounded to 0.01° (about 1 km); no address, parcel or
// identifier is written. The DVF's reuse conditions forbid re-identifying the persons concerned.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelvora {

// The path of the example's file inside the example folder.
inline constexpr const char* annecySalesFile = "reels/ventes-annecy-2024.csv";

struct PreparedDvf {
  QByteArray csv;  // header mois_vente,type_logement,surface_m2,pieces,terrain_m2,dependances,
                   // latitude,longitude,prix_euros; LF line ends
  int sales = 0;   // rows written
};

// The prepared file from the bytes of a geolocated DVF file (comma-separated, UTF-8, header of
// its published columns). Throws a KelvoraError whose French text names what is missing when
// the file is compressed, empty, another layout (the raw edition without positions among
// them), or holds no sale to keep.
PreparedDvf prepareDvf(const QByteArray& bytes);

}  // namespace kelvora
